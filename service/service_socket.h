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
//   client:                status
//   service, at once:      status <key>=<value> ...   (see TServiceStatus; a value has no
//                          control characters, its spaces and '%' are written %20 and %25,
//                          and it is cut at kMaxStatusValue bytes; unknown keys are skipped
//                          by a reader, so keys may be added)
//   client, anything else: error unknown request
// The service's PID is taken from the socket itself (SO_PEERCRED), not from what it says; so
// is the client's user, and a client that is neither the service's user, root nor a member of
// the folder's group is closed at once and logged with its uid and PID.
// A fetch that runs answers every fetch request that came before its end, from any viewer and
// however many one viewer sent: a request waits for the next fetch only when it came after.
// Answers go in the order of the requests.
//
// A client line longer than kMaxRequest bytes closes the connection, and so do more than
// kMaxWaiting requests waiting for answers; at most kMaxClients are served at once, the next
// ones are closed at once. A viewer connects for each question and closes when answered, so a
// connection without a request for kViewerIdle is closed: idle ones cannot keep the others
// out. That time-out is the one deadline the listener keeps, only while a viewer is connected.
// When the process is out of descriptors the listener rests (platform/process/listen_limits.h).
//
// A socket file that nobody listens on is left by a service that is gone; whoever finds it (the
// next service, a terminal program) removes it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/unitlink/download.h"
#include "platform/process/event_loop.h"
#include "platform/process/listen_limits.h"
#include "text/result.h"

namespace kalmir {

inline constexpr std::string_view kServiceSocketName = "kalmir.sock";
inline constexpr std::size_t kMaxRequest = 256;
inline constexpr std::size_t kMaxClients = 16;
inline constexpr std::size_t kMaxWaiting = 256;
inline constexpr std::chrono::seconds kViewerIdle{60};
inline constexpr std::size_t kMaxStatusValue = 256;
inline constexpr std::size_t kMaxStatusLine = 4096;

struct TServiceInfo {
  pid_t Pid = 0;
  std::string Version;
  std::string Device;  // empty when the service did not say
};

struct TFetchResult {
  TDownloadOutcome Outcome = TDownloadOutcome::LinkFailed;
  int NewCalls = 0;
};

// What the service says of itself on a status request, and the greeting's and the socket's
// part (PID, version) beside it. Times are seconds since the epoch; texts are as the service
// has them (a device path, kalmir.conf's values), without control characters.
struct TServiceStatus {
  pid_t Pid = 0;                // from the socket, never from the answer      (not sent)
  std::string Version;          // from the greeting                           (not sent)
  std::string Device;           // the device used or waited for; empty: none  device=
  bool PortOpen = false;        //                                             port=open|waiting
  std::int64_t Since = 0;       // when the service started                    since=
  std::int64_t FetchAt = 0;     // when the last fetch ended; 0: none yet      fetch=
  TFetchResult Fetch;           // its result                                  result= new=
  std::string Line;             // the line label                              line=
  std::string Ncid;             // the feed's address; empty: off              ncid=
  bool NcidListening = false;   //                                          ncid_clients=
  std::size_t NcidClients = 0;  // (sent only while it listens)
  std::string Mqtt;             // the broker; empty: off                      mqtt=
  bool MqttConnected = false;   //                                          mqtt_state=
  std::size_t MqttQueued = 0;   // calls held while the broker is away      mqtt_queued=
  std::string Hook;             // the on-call program; empty: off             hook=
};

// The answer line for status, without its LF; at most kMaxStatusLine bytes.
std::string FormatStatus(const TServiceStatus& status);
// The status of an answer line, or nothing when the line is not one (Pid and Version stay
// empty). since= and port= must be there; a value's control characters become '?'.
std::optional<TServiceStatus> ParseStatus(std::string_view line);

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

// How a status request went: answered; no service (no socket file, or nobody listens, which
// removes the file); the socket may not be used by this user; no answer in time (or the
// connection closed, as the service does to whoever is not in the folder's group); an answer
// that is no status (Reply holds it, cleaned and cut).
enum class TStatusAsk { Answered, NoService, Refused, NoAnswer, Garbage };
struct TStatusReply {
  TStatusAsk Outcome = TStatusAsk::NoService;
  TServiceStatus Status;
  std::string Reply;
};
TStatusReply AskServiceStatus(const std::string& path = std::string(kServiceSocketName),
                              std::chrono::milliseconds wait = std::chrono::seconds(10));

// --- service side --------------------------------------------------------------------------

class TServiceListener {
 public:
  using TFetch = std::function<TFetchResult()>;
  using TDevice = std::function<std::string()>;
  using TLog = std::function<void(std::string_view line)>;

  // Everything runs from handlers of loop, which must outlive the listener. idle is kViewerIdle
  // but in tests.
  TServiceListener(platform::TEventLoop& loop, std::string version, TDevice device, TFetch fetch,
                   TLog log,
                   platform::TEventLoop::TClock::duration idle = std::chrono::seconds(kViewerIdle));
  ~TServiceListener();  // closes the clients, removes the socket file if it is still ours
  TServiceListener(const TServiceListener&) = delete;
  TServiceListener& operator=(const TServiceListener&) = delete;

  // Binds path, taking the place of a stale socket. The error names the path and the reason;
  // a live service on path is one too.
  text::TStatus Start(const std::string& path = std::string(kServiceSocketName));

  std::size_t ClientCount() const { return Clients_.size(); }

  // What a status request is answered from, asked at each request; without it the status says
  // only that the service runs.
  using TStatus = std::function<TServiceStatus()>;
  void SetStatus(TStatus status) { Status_ = std::move(status); }

  // The result of a fetch the owner ran for its own reasons (the unit announced a call): the
  // requests that came meanwhile have their answer in it.
  void Fetched(const TFetchResult& result);

 private:
  using TTime = platform::TEventLoop::TClock::time_point;
  struct TClient {
    int Fd = -1;
    platform::TEventLoop::THandle Watch = 0;
    std::string Input;
    // The requests not yet answered, in order: 'f' a fetch, 's' a status, 'e' an unknown one.
    std::string Waiting;
    TTime LastRequest;
  };
  void Accept();
  void OnClient(int fd, short revents);
  // Reads what fd has now, without waiting; false when the client was dropped.
  bool ReadFrom(int fd);
  // Takes the complete lines of the client's input as requests; false when it was dropped.
  bool TakeRequests(int fd);
  // Reads what every client has now, so a fetch answers all that came before it.
  void ReadAll();
  void RunFetch();
  // Sends the client's waiting answers; the fetches' ones need result.
  void Answer(int fd, const TFetchResult* result);
  void Drop(int fd);
  void CloseIdle();
  void ArmIdle();

  platform::TEventLoop& Loop_;
  std::string Version_;
  TDevice Device_;
  TFetch Fetch_;
  TStatus Status_;
  TLog Log_;
  std::string Path_;
  int ListenFd_ = -1;
  platform::TEventLoop::THandle ListenWatch_ = 0;
  gid_t FolderGroup_ = 0;  // whose members may ask, besides the service's user and root
  dev_t SocketDevice_ = 0;
  ino_t SocketInode_ = 0;
  std::map<int, TClient> Clients_;
  platform::TEventLoop::TClock::duration Idle_;
  platform::TEventLoop::THandle IdleTimer_ = 0;
  TTime IdleDue_{};
  bool Fetching_ = false;
  std::size_t MaxClients_ = kMaxClients;
  platform::TAcceptRest Rest_;
  std::unique_ptr<platform::TDescriptorClaim> Claim_;
};

}  // namespace kalmir
