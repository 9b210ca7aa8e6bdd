// The web page's HTTP server: libmicrohttpd on the program's own event loop, serving one
// TWebSite (web_site.h).
//
// The library runs in its epoll mode without a thread of its own: the loop watches its epoll
// descriptor and calls it on readiness, and its time-out becomes one loop timer, armed only
// while it has one (no timer while no connection is open). Time-outs are kept to whole
// seconds of the loop's clock, so a thousand idle keep-alive connections wake the process at
// most once a second, however their deadlines fall.
//
// What every answer gets from here, whatever the site says: the security headers (a strict
// Content-Security-Policy, nosniff, Referrer-Policy same-origin; no Server header), gzip for
// text, JSON, SVG, JavaScript and CSS when the client takes it (and Vary: Accept-Encoding),
// an ETag for a 200 answer to GET or HEAD that the site gave none, and 304 for an
// If-None-Match that names the ETag (the site's or ours). A HEAD request reaches the site as
// "HEAD"; the site answers it as it would GET, and the server sends the headers alone (with
// the length and validator of the body it left out).
//
// Bounds: the request line and headers fit the connection's memory (MaxHeaderMemory; the
// library answers more with 431), a body is at most MaxBody bytes (413 before the site sees
// it), a request that stalls half-way and a keep-alive connection left idle are closed after
// RequestTimeout, and at most MaxClients connections are open (more are closed at once, not
// queued); MaxClients is also held to the room the open-file limit leaves
// (platform/process/listen_limits.h). Each accepted socket has TCP keep-alive, so a peer gone
// without a word is found by the kernel, not by a heartbeat that wakes the loop.
//
// An event stream is suspended in the library while it has nothing to send, and resumed by
// Send; its connection is watched for the peer's hang-up meanwhile. Its queue is at most
// MaxEventQueue bytes: a client that does not read is closed once it would pass that.
//
// Single-threaded: everything runs from handlers of the loop, which must outlive the server.
// The site must outlive the server too; replies and streams the site keeps may outlive it
// (they then do nothing).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/process/event_loop.h"
#include "platform/process/listen_limits.h"
#include "text/result.h"
#include "web/http/web_site.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace kalmir {

struct TWebServerConfig {
  std::string Host = "127.0.0.1";  // a numeric IPv4 or IPv6 address, without brackets
  uint16_t Port = 0;               // 0: any free port (see Port())
  std::size_t MaxClients = 64;
  // PEM text (tls_files.h reads it); both empty: plain HTTP.
  std::string TlsCertificate;
  std::string TlsKey;
  std::size_t MaxBody = 64 * 1024;
  // What the library keeps for each connection (the request's line and headers, its output
  // buffer), resident while the connection is open: 1,000 idle connections cost 16 MB.
  std::size_t MaxHeaderMemory = 16 * 1024;
  std::chrono::seconds RequestTimeout{30};
  std::size_t MaxEventQueue = 256 * 1024;
  // TCP keep-alive of each connection: first probe after KeepAliveIdle without traffic, then
  // every KeepAliveInterval, the peer given up after KeepAliveProbes unanswered ones.
  std::chrono::seconds KeepAliveIdle{60};
  std::chrono::seconds KeepAliveInterval{10};
  int KeepAliveProbes = 6;
};

class TWebServer {
 public:
  using TLog = std::function<void(std::string_view line)>;

  TWebServer(platform::TEventLoop& loop, TWebServerConfig config, TWebSite& site, TLog log);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Listens on the address and starts serving; the port listened on, or a message naming the
  // address and the reason (in use, not an address, a certificate or key TLS refuses).
  text::TResult<uint16_t> Start();

  uint16_t Port() const { return Port_; }
  std::size_t ConnectionCount() const { return Connections_; }
  std::size_t StreamCount() const;
  // MaxClients as served: the configured one, or fewer when the open-file limit says so.
  std::size_t MaxClients() const { return Config_.MaxClients; }

  struct TExchange;
  struct TStreamState;

 private:
  friend class TReply;
  friend class TStream;
  friend struct TCallbacks;

  // Runs the library and re-arms its timer; the loop calls it on readiness and time-out.
  void Run();
  void Rearm();
  void Resume(MHD_Connection* connection);
  void Suspend(MHD_Connection* connection);
  void Detach(const std::shared_ptr<TStreamState>& stream);
  // Hands the request to the site.
  void Handle(const std::shared_ptr<TExchange>& exchange);
  // Gives the library the answer or the stream; false when it refused (the connection ends).
  bool Queue(TExchange& exchange, TWebResponse answer);
  bool QueueStream(TExchange& exchange);

  platform::TEventLoop& Loop_;
  TWebServerConfig Config_;
  TWebSite& Site_;
  TLog Log_;
  MHD_Daemon* Daemon_ = nullptr;
  uint16_t Port_ = 0;
  int EpollFd_ = -1;
  platform::TEventLoop::THandle EpollWatch_ = 0;
  platform::TEventLoop::THandle Timer_ = 0;
  platform::TEventLoop::TClock::time_point TimerDue_{};
  std::unique_ptr<platform::TDescriptorClaim> Claim_;
  std::size_t Connections_ = 0;
  bool ShuttingDown_ = false;
  bool RefusalLogged_ = false;
  bool Running_ = false;  // inside the library's run, which re-arms when it returns
  bool Resumed_ = false;  // a connection resumed since the last run began
  std::set<MHD_Connection*> Suspended_;
  std::set<std::shared_ptr<TStreamState>> Streams_;
  // The library's messages while starting, for Start's answer.
  std::string StartMessage_;
  bool Starting_ = false;
  // Replies and streams that outlive the server find it gone through this.
  std::shared_ptr<TWebServer*> Self_;
};

}  // namespace kalmir
