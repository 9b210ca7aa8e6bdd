// What every listening socket of a process shares: how it is opened, the process's open-file
// limit, which all their connections come out of, and the pause a listener takes when that
// limit is reached.
//
//   auto listener = ListenOnTcp(host, port, where, backlog);   // the NCID feed, the web page
//   TDescriptorClaim claim(options.MaxClients);       // at Start, before serving
//   max = ClientsWithin(claim, max, "ncid", "ncid_max_clients", log);  // the cap, logged
//   ...
//   if (fd < 0 && rest.Shortage(errno, listenWatch)) return;   // in the accept loop
//
// The budget is the soft RLIMIT_NOFILE, less kReservedDescriptors for everything that is not a
// connection (the log files, the port, the broker, the hooks' pipes). A claim that does not fit
// raises the soft limit first, as far as the claims need and the hard limit allows, where the
// process may. Claims are granted in the order they come and given back when the claim ends,
// so a listener started again gets its share again.
//
// A descriptor shortage (EMFILE, ENFILE) or the kernel out of socket memory (ENOBUFS, ENOMEM)
// makes accept fail while the connection stays queued: waiting for POLLIN again would wake at
// once and spin. TAcceptRest puts the listener's watch to sleep for a second instead and logs
// one line per rest. Single-threaded, like the event loop it works on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process/event_loop.h"
#include "text/result.h"

namespace platform {

inline constexpr std::size_t kReservedDescriptors = 64;

struct TTcpListener {
  int Fd = -1;
  uint16_t Port = 0;  // the one bound, also when 0 asked for the kernel's pick
  bool Ipv6 = false;
};

// A non-blocking, close-on-exec TCP socket with SO_REUSEADDR listening on host (a numeric
// address; an IPv6 one serves IPv6 clients only, IPv4 clients need an IPv4 address of their
// own) and port. where names the address in the errors: "<where> is not an IP address and
// port", "cannot open a socket: <reason>", "cannot listen on <where>: <reason>".
text::TResult<TTcpListener> ListenOnTcp(const std::string& host, uint16_t port,
                                        const std::string& where, int backlog);

// The soft open-file limit, raised first towards need where the hard limit and the process
// allow; 0 when unknown.
std::size_t OpenFileLimit(std::size_t need = 0);

class TDescriptorClaim {
 public:
  explicit TDescriptorClaim(std::size_t wanted);
  ~TDescriptorClaim();
  TDescriptorClaim(const TDescriptorClaim&) = delete;
  TDescriptorClaim& operator=(const TDescriptorClaim&) = delete;

  // All that was wanted when the limit is unknown.
  std::size_t Granted() const { return Granted_; }
  // The limit the budget came from (0: unknown).
  std::size_t Limit() const { return Limit_; }

 private:
  std::size_t Granted_ = 0;
  std::size_t Limit_ = 0;
};

// The clients a listener serves: wanted, or what claim granted (at least one) when that is
// less, said in one line: "<owner>: <key> N is more than the open file limit (L) leaves room
// for; serving at most M clients".
std::size_t ClientsWithin(const TDescriptorClaim& claim, std::size_t wanted, std::string_view owner,
                          std::string_view key,
                          const std::function<void(std::string_view line)>& log);

class TAcceptRest {
 public:
  using TLog = std::function<void(std::string_view line)>;

  // what opens the line logged, as "ncid: cannot take a new client"; the reason and the pause
  // follow it.
  TAcceptRest(TEventLoop& loop, std::string what, TLog log,
              TEventLoop::TClock::duration rest = std::chrono::seconds(1));
  ~TAcceptRest();  // a rest in progress ends with it; the watch stays as it is
  TAcceptRest(const TAcceptRest&) = delete;
  TAcceptRest& operator=(const TAcceptRest&) = delete;

  // For accept's errno: true when it is a shortage, and then watch (waiting for POLLIN) sleeps
  // until the rest is over. Any other error is left to the caller.
  bool Shortage(int error, TEventLoop::THandle watch);
  bool Resting() const { return Timer_ != 0; }

 private:
  TEventLoop& Loop_;
  std::string What_;
  TLog Log_;
  TEventLoop::TClock::duration Rest_;
  TEventLoop::THandle Timer_ = 0;
};

}  // namespace platform
