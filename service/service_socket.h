// How a terminal program finds the service of its data folder and asks it to fetch: a Unix
// stream socket "kalmir.sock" in the folder, made by the service and removed when it ends. It is
// as accessible as the folder is (group read-write in /var/lib/kalmir), so whoever may view the
// log may ask for a fetch, and nobody else.
//
// The protocol is lines of ASCII text ending in LF:
//   service, on connect:   kalmir-serve 1 <version> <device>
//                          (version 1 of this protocol; the device the service uses or waits
//                          for, to the end of the line; "-" when there is none)
//   client:                fetch
//   service, once done:    fetched decoded <new calls>  |  fetched link-failed
//                          | fetched sum-failed
//   client, anything else: error unknown request
// The service's PID is taken from the socket itself (SO_PEERCRED), not from what it says; so
// is the client's user, and a client that is neither the service's user, root nor a member of
// the folder's group is closed at once and logged with its uid and PID.
// A client line longer than kMaxRequest bytes closes the connection; at most kMaxClients are
// served at once, the next ones are closed at once.
//
// A socket file that nobody listens on is left by a service that is gone; whoever finds it (the
// next service, a terminal program) removes it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "models/unitlink/download.h"
#include "platform/event_loop.h"

namespace kalmir {

inline constexpr std::string_view kServiceSocketName = "kalmir.sock";
inline constexpr std::size_t kMaxRequest = 256;
inline constexpr std::size_t kMaxClients = 16;

struct TServiceInfo {
  pid_t Pid = 0;
  std::string Version;
  std::string Device;  // empty when the service did not say
};

struct TFetchResult {
  TDownloadOutcome Outcome = TDownloadOutcome::LinkFailed;
  int NewCalls = 0;
};

// --- client side ---------------------------------------------------------------------------

// The service listening on path, or nothing. A socket file nobody listens on is removed. The
// greeting is awaited up to wait (the service may be in the middle of a download); a service
// that does not greet in time is still found, without its device.
std::optional<TServiceInfo> FindService(const std::string& path = std::string(kServiceSocketName),
                                        std::chrono::milliseconds wait = std::chrono::seconds(10));

// Asks the service on path to fetch now and waits for its answer up to wait; nothing when the
// service cannot be reached or gives no answer.
std::optional<TFetchResult> AskServiceToFetch(
    const std::string& path = std::string(kServiceSocketName),
    std::chrono::milliseconds wait = std::chrono::seconds(120));

// --- service side --------------------------------------------------------------------------

class TServiceListener {
 public:
  using TFetch = std::function<TFetchResult()>;
  using TDevice = std::function<std::string()>;
  using TLog = std::function<void(std::string_view line)>;

  // Everything runs from handlers of loop, which must outlive the listener.
  TServiceListener(platform::TEventLoop& loop, std::string version, TDevice device, TFetch fetch,
                   TLog log);
  ~TServiceListener();  // closes the clients, removes the socket file if it is still ours
  TServiceListener(const TServiceListener&) = delete;
  TServiceListener& operator=(const TServiceListener&) = delete;

  // Binds path, taking the place of a stale socket. The error names the path and the reason;
  // a live service on path is one too.
  std::optional<std::string> Start(const std::string& path = std::string(kServiceSocketName));

  std::size_t ClientCount() const { return Clients_.size(); }

 private:
  struct TClient {
    int Fd = -1;
    platform::TEventLoop::THandle Watch = 0;
    std::string Input;
  };
  void Accept();
  void OnClient(int fd, short revents);
  void Answer(int fd, std::string_view request);
  void Drop(int fd);

  platform::TEventLoop& Loop_;
  std::string Version_;
  TDevice Device_;
  TFetch Fetch_;
  TLog Log_;
  std::string Path_;
  int ListenFd_ = -1;
  platform::TEventLoop::THandle ListenWatch_ = 0;
  gid_t FolderGroup_ = 0;  // whose members may ask, besides the service's user and root
  dev_t SocketDevice_ = 0;
  ino_t SocketInode_ = 0;
  std::map<int, TClient> Clients_;
};

}  // namespace kalmir
