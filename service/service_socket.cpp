#include "service/service_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/files/file_write.h"
#include "platform/files/safe_open.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

constexpr std::string_view kGreeting = "kalmir-serve 1 ";
using TClock = std::chrono::steady_clock;

bool AddressOf(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

bool IsSocketFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A connected client socket, or -1 with errno set. A socket file nobody listens on is removed;
// a link that another member put in its place is not followed.
int Connect(const std::string& path) {
  sockaddr_un addr;
  if (!AddressOf(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (const int refused = platform::FollowDataLinks(path).Error) {
    errno = refused;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int error = errno;
    close(fd);
    if (error == ECONNREFUSED && IsSocketFile(path)) unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

// The next line from fd (without its LF), or nothing when none came by deadline, the peer
// closed, or the line grew too long. pending keeps what was read beyond the line.
std::optional<std::string> ReadLine(int fd, std::string& pending, TClock::time_point deadline,
                                    std::size_t longest = kMaxRequest) {
  for (;;) {
    if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    if (pending.size() > longest) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending.append(buf, static_cast<std::size_t>(n));
  }
}

bool SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Version and device from a greeting, or nothing when it is not one.
std::optional<TServiceInfo> ParseGreeting(std::string_view line) {
  if (!line.starts_with(kGreeting)) return std::nullopt;
  line.remove_prefix(kGreeting.size());
  TServiceInfo info;
  const std::size_t space = line.find(' ');
  info.Version = std::string(line.substr(0, space));
  info.Device = space == std::string_view::npos ? "" : std::string(line.substr(space + 1));
  if (info.Device == "-") info.Device.clear();
  return info;
}

pid_t PeerPid(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 ? cred.pid : 0;
}

// Whether the peer of fd may ask the service for anything: its own user, root, or a member of
// the folder's group (primary or supplementary, as the kernel knows them for the peer, not as
// any user database says). who says who it is, for the log.
bool PeerAllowed(int fd, gid_t folderGroup, std::string& who) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
    who = std::string("a peer of unknown credentials (") + std::strerror(errno) + ")";
    return false;
  }
  who = "uid " + std::to_string(cred.uid) + " gid " + std::to_string(cred.gid) + " pid " +
        std::to_string(cred.pid);
  if (cred.uid == geteuid() || cred.uid == 0 || cred.gid == folderGroup) return true;
  std::vector<gid_t> groups(64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    socklen_t bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) == 0) {
      groups.resize(bytes / sizeof(gid_t));
      return std::find(groups.begin(), groups.end(), folderGroup) != groups.end();
    }
    if (errno != ERANGE) return false;
    groups.resize(bytes / sizeof(gid_t) + 1);
  }
  return false;
}

std::string OutcomeWord(TDownloadOutcome outcome) {
  // The service is ending: as good as no answer.
  if (outcome == TDownloadOutcome::Interrupted) outcome = TDownloadOutcome::LinkFailed;
  return std::string(DownloadOutcomeWord(outcome));
}

// "fetched ..." as a result, or nothing when it is not one.
std::optional<TFetchResult> ParseFetched(std::string_view line) {
  constexpr std::string_view kFetched = "fetched ";
  if (!line.starts_with(kFetched)) return std::nullopt;
  line.remove_prefix(kFetched.size());
  TFetchResult result;
  if (line == "link-failed") return result;
  if (line == "sum-failed") {
    result.Outcome = TDownloadOutcome::SumFailed;
    return result;
  }
  constexpr std::string_view kDecoded = "decoded ";
  if (!line.starts_with(kDecoded)) return std::nullopt;
  line.remove_prefix(kDecoded.size());
  int count = 0;
  for (char c : line) {
    if (c < '0' || c > '9' || count > 10000) return std::nullopt;
    count = count * 10 + (c - '0');
  }
  result.Outcome = TDownloadOutcome::Decoded;
  result.NewCalls = count;
  return result;
}

// A text of the answer as one value: no control characters, spaces and '%' escaped.
void AppendValue(std::string& out, std::string_view key, std::string_view value) {
  out += ' ';
  out += key;
  out += '=';
  for (char c : text::WithoutControls(value.substr(0, kMaxStatusValue))) {
    if (c == ' ')
      out += "%20";
    else if (c == '%')
      out += "%25";
    else
      out += c;
  }
}

std::string CleanValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size() && out.size() < kMaxStatusValue; ++i) {
    char c = value[i];
    if (c == '%' && value.size() - i >= 3) {
      const std::string_view code = value.substr(i + 1, 2);
      if (code == "20" || code == "25") {
        c = code == "20" ? ' ' : '%';
        i += 2;
      }
    }
    out += c;
  }
  return text::WithoutControls(out);
}

std::optional<std::int64_t> NumberOf(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// A peer's answer as it may be shown in an error: printable and short.
std::string Shown(std::string_view line) {
  std::string out;
  for (char c : line.substr(0, 80)) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte >= 0x7F ? '?' : c;
  }
  return out;
}

}  // namespace

std::string FormatStatus(const TServiceStatus& status) {
  std::string out = "status";
  AppendValue(out, "port", status.PortOpen ? "open" : "waiting");
  if (!status.Device.empty()) AppendValue(out, "device", status.Device);
  AppendValue(out, "since", std::to_string(status.Since));
  if (status.FetchAt > 0) {
    AppendValue(out, "fetch", std::to_string(status.FetchAt));
    AppendValue(out, "result", OutcomeWord(status.Fetch.Outcome));
    if (status.Fetch.Outcome == TDownloadOutcome::Decoded)
      AppendValue(out, "new", std::to_string(status.Fetch.NewCalls));
  }
  AppendValue(out, "line", status.Line);
  if (!status.Ncid.empty()) {
    AppendValue(out, "ncid", status.Ncid);
    if (status.NcidListening) AppendValue(out, "ncid_clients", std::to_string(status.NcidClients));
  }
  if (!status.Mqtt.empty()) {
    AppendValue(out, "mqtt", status.Mqtt);
    AppendValue(out, "mqtt_state", status.MqttConnected ? "connected" : "away");
    AppendValue(out, "mqtt_queued", std::to_string(status.MqttQueued));
  }
  if (!status.Hook.empty()) AppendValue(out, "hook", status.Hook);
  return out;
}

std::optional<TServiceStatus> ParseStatus(std::string_view line) {
  constexpr std::string_view kStatus = "status";
  if (!line.starts_with(kStatus) || line.size() > kMaxStatusLine) return std::nullopt;
  line.remove_prefix(kStatus.size());
  if (!line.empty() && line.front() != ' ') return std::nullopt;
  TServiceStatus status;
  bool since = false, port = false;
  std::optional<std::int64_t> fetchNew;
  std::string result;
  while (!line.empty()) {
    line.remove_prefix(1);  // the space before each pair
    const std::size_t end = line.find(' ');
    const std::string_view pair = line.substr(0, end);
    line = end == std::string_view::npos ? std::string_view() : line.substr(end);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    const std::string value = CleanValue(pair.substr(equals + 1));
    auto number = [&value](auto& into) {
      const std::optional<std::int64_t> n = NumberOf(value);
      if (n) into = static_cast<std::remove_reference_t<decltype(into)>>(*n);
      return n.has_value();
    };
    bool good = true;
    if (key == "port") {
      good = value == "open" || value == "waiting";
      status.PortOpen = value == "open";
      port = true;
    } else if (key == "device") {
      status.Device = value;
    } else if (key == "since") {
      good = since = number(status.Since);
    } else if (key == "fetch") {
      good = number(status.FetchAt);
    } else if (key == "result") {
      result = value;
    } else if (key == "new") {
      std::int64_t n = 0;
      good = number(n) && n <= 100000;
      fetchNew = n;
    } else if (key == "line") {
      status.Line = value;
    } else if (key == "ncid") {
      status.Ncid = value;
    } else if (key == "ncid_clients") {
      good = number(status.NcidClients);
      status.NcidListening = true;
    } else if (key == "mqtt") {
      status.Mqtt = value;
    } else if (key == "mqtt_state") {
      status.MqttConnected = value == "connected";
    } else if (key == "mqtt_queued") {
      good = number(status.MqttQueued);
    } else if (key == "hook") {
      status.Hook = value;
    }
    if (!good) return std::nullopt;
  }
  if (!since || !port) return std::nullopt;
  if (status.FetchAt > 0) {
    if (result == "decoded") {
      status.Fetch.Outcome = TDownloadOutcome::Decoded;
      status.Fetch.NewCalls = static_cast<int>(fetchNew.value_or(0));
    } else if (result == "sum-failed") {
      status.Fetch.Outcome = TDownloadOutcome::SumFailed;
    } else if (result == "link-failed") {
      status.Fetch.Outcome = TDownloadOutcome::LinkFailed;
    } else {
      return std::nullopt;
    }
  }
  return status;
}

TStatusReply AskServiceStatus(const std::string& path, std::chrono::milliseconds wait) {
  TStatusReply reply;
  const int fd = Connect(path);
  if (fd < 0) {
    reply.Outcome = errno == EACCES || errno == EPERM ? TStatusAsk::Refused : TStatusAsk::NoService;
    reply.Reply = std::strerror(errno);
    return reply;
  }
  const TClock::time_point deadline = TClock::now() + wait;
  std::string pending;
  reply.Outcome = TStatusAsk::NoAnswer;
  std::optional<std::string> line = ReadLine(fd, pending, deadline, kMaxStatusLine);
  std::optional<TServiceInfo> greeted;
  if (line && !(greeted = ParseGreeting(*line))) {
    reply.Outcome = TStatusAsk::Garbage;
    reply.Reply = Shown(*line);
  } else if (line && SendAll(fd, "status\n")) {
    line = ReadLine(fd, pending, deadline, kMaxStatusLine);
    std::optional<TServiceStatus> status = line ? ParseStatus(*line) : std::nullopt;
    if (status) {
      reply.Outcome = TStatusAsk::Answered;
      reply.Status = std::move(*status);
      reply.Status.Version = CleanValue(greeted->Version);
      reply.Status.Pid = PeerPid(fd);
    } else if (line) {
      reply.Outcome = TStatusAsk::Garbage;
      reply.Reply = Shown(*line);
    }
  }
  close(fd);
  return reply;
}

std::optional<TServiceInfo> FindService(const std::string& path, std::chrono::milliseconds wait) {
  const int fd = Connect(path);
  if (fd < 0) return std::nullopt;
  TServiceInfo info;
  std::string pending;
  const std::optional<std::string> line = ReadLine(fd, pending, TClock::now() + wait);
  if (line) {
    std::optional<TServiceInfo> greeted = ParseGreeting(*line);
    if (!greeted) {
      // Something else listens there: not ours to use, nor to remove.
      close(fd);
      return std::nullopt;
    }
    info = *greeted;
  }
  info.Pid = PeerPid(fd);
  close(fd);
  return info;
}

std::optional<TFetchResult> AskServiceToFetch(const std::string& path,
                                              std::chrono::milliseconds wait) {
  const int fd = Connect(path);
  if (fd < 0) return std::nullopt;
  const TClock::time_point deadline = TClock::now() + wait;
  std::optional<TFetchResult> result;
  std::string pending;
  if (SendAll(fd, "fetch\n")) {
    while (std::optional<std::string> line = ReadLine(fd, pending, deadline)) {
      if ((result = ParseFetched(*line))) break;
    }
  }
  close(fd);
  return result;
}

TServiceListener::TServiceListener(platform::TEventLoop& loop, std::string version, TDevice device,
                                   TFetch fetch, TLog log,
                                   platform::TEventLoop::TClock::duration idle)
    : Loop_(loop),
      Version_(std::move(version)),
      Device_(std::move(device)),
      Fetch_(std::move(fetch)),
      Log_(std::move(log)),
      Idle_(idle),
      Rest_(loop, "socket: cannot accept a viewer", Log_) {}

TServiceListener::~TServiceListener() {
  while (!Clients_.empty()) Drop(Clients_.begin()->first);
  if (ListenFd_ < 0) return;
  Loop_.Unwatch(ListenWatch_);
  close(ListenFd_);
  struct stat st;
  // Only our own socket: a service started after us in the same folder may have replaced it.
  if (lstat(Path_.c_str(), &st) == 0 && st.st_dev == SocketDevice_ && st.st_ino == SocketInode_)
    unlink(Path_.c_str());
}

text::TStatus TServiceListener::Start(const std::string& path) {
  Path_ = path;
  sockaddr_un addr;
  if (!AddressOf(path, addr)) return text::Failure("socket " + path + ": the path is too long");
  if (std::optional<TServiceInfo> other = FindService(path, std::chrono::seconds(2)))
    return text::Failure("another kalmir serve (PID " + std::to_string(other->Pid) +
                         ") runs in this folder");

  struct stat st;
  if (stat(platform::FolderOf(path).c_str(), &st) != 0)
    return text::Failure("socket " + path + ": " + std::strerror(errno));
  FolderGroup_ = st.st_gid;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return text::Failure("socket " + path + ": " + std::strerror(errno));
  // The folder decides who may come in; the socket lets the owner and the group use it. The
  // mode comes with the bind, which never follows a link: a chmod by name afterwards would
  // follow one that someone put in the socket's place meanwhile.
  const mode_t mask = umask(0117);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  const int bindError = errno;
  umask(mask);
  if (!bound || listen(fd, static_cast<int>(kMaxClients)) != 0) {
    const int error = bound ? errno : bindError;
    close(fd);
    return text::Failure("socket " + path + ": " + std::strerror(error));
  }
  if (lstat(path.c_str(), &st) == 0) {
    SocketDevice_ = st.st_dev;
    SocketInode_ = st.st_ino;
  }
  ListenFd_ = fd;
  ListenWatch_ = Loop_.Watch(fd, POLLIN, [this](short) { Accept(); });
  // The viewers' share of the descriptors, taken before the outlets take theirs.
  Claim_ = std::make_unique<platform::TDescriptorClaim>(kMaxClients);
  MaxClients_ = std::max<std::size_t>(Claim_->Granted(), 1);
  return {};
}

void TServiceListener::Accept() {
  for (;;) {
    const int fd = accept4(ListenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (Rest_.Shortage(errno, ListenWatch_)) return;
      if (Log_) Log_(std::string("socket: cannot accept a viewer: ") + std::strerror(errno));
      return;
    }
    if (Clients_.size() >= MaxClients_) {
      close(fd);
      continue;
    }
    if (std::string who; !PeerAllowed(fd, FolderGroup_, who)) {
      if (Log_)
        Log_("socket: refused " + who + ": neither the service's user nor in the folder's group");
      close(fd);
      continue;
    }
    const std::string device = Device_ ? Device_() : std::string();
    std::string greeting =
        std::string(kGreeting) + Version_ + " " + (device.empty() ? "-" : device);
    for (char& c : greeting)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    if (!SendAll(fd, greeting + "\n")) {
      close(fd);
      continue;
    }
    TClient& client = Clients_[fd];
    client.Fd = fd;
    client.LastRequest = platform::TEventLoop::TClock::now();
    client.Watch = Loop_.Watch(fd, POLLIN, [this, fd](short revents) { OnClient(fd, revents); });
    ArmIdle();
  }
}

void TServiceListener::OnClient(int fd, short) {
  if (!ReadFrom(fd)) return;
  const auto it = Clients_.find(fd);
  if (it != Clients_.end() && it->second.Waiting.find('f') != std::string::npos) RunFetch();
}

bool TServiceListener::ReadFrom(int fd) {
  // A bounded amount per turn keeps one chatty viewer from holding the others up.
  for (int round = 0; round < 16; ++round) {
    if (Clients_.find(fd) == Clients_.end()) return false;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      Drop(fd);
      return false;
    }
    Clients_[fd].Input.append(buf, static_cast<std::size_t>(n));
    if (!TakeRequests(fd)) return false;
  }
  return true;
}

bool TServiceListener::TakeRequests(int fd) {
  TClient& client = Clients_[fd];
  std::string& input = client.Input;
  std::size_t from = 0;
  for (std::size_t end; (end = input.find('\n', from)) != std::string::npos; from = end + 1) {
    std::string_view request(input.data() + from, end - from);
    if (!request.empty() && request.back() == '\r') request.remove_suffix(1);
    client.Waiting.push_back(request == "fetch" ? 'f' : request == "status" ? 's' : 'e');
    client.LastRequest = platform::TEventLoop::TClock::now();
  }
  input.erase(0, from);
  if (input.size() > kMaxRequest || client.Waiting.size() > kMaxWaiting) {
    Drop(fd);
    return false;
  }
  // Nothing waits for a fetch: the status and unknown ones are answered at once.
  if (!client.Waiting.empty() && client.Waiting.find('f') == std::string::npos) Answer(fd, nullptr);
  return true;
}

void TServiceListener::ReadAll() {
  std::vector<int> fds;
  for (const auto& [fd, client] : Clients_) fds.push_back(fd);
  for (int fd : fds) ReadFrom(fd);
}

void TServiceListener::RunFetch() {
  // A fetch that a viewer's request started while one runs (a handler of the fetch's own wait)
  // is the one that runs: its answer is theirs too.
  if (Fetching_) return;
  Fetching_ = true;
  ReadAll();
  const TFetchResult result = Fetch_ ? Fetch_() : TFetchResult{};
  Fetching_ = false;
  Fetched(result);
}

void TServiceListener::Fetched(const TFetchResult& result) {
  ReadAll();
  std::vector<int> fds;
  for (const auto& [fd, client] : Clients_)
    if (!client.Waiting.empty()) fds.push_back(fd);
  for (int fd : fds) Answer(fd, &result);
}

void TServiceListener::Answer(int fd, const TFetchResult* result) {
  auto it = Clients_.find(fd);
  if (it == Clients_.end()) return;
  std::string fetched;
  if (result) {
    fetched = "fetched " + OutcomeWord(result->Outcome);
    if (result->Outcome == TDownloadOutcome::Decoded)
      fetched += " " + std::to_string(result->NewCalls);
  }
  std::string reply;
  std::size_t answered = 0;
  for (char request : it->second.Waiting) {
    if (request == 'f' && !result) break;  // it waits for the next fetch, and those behind it
    if (request == 'f')
      reply += fetched;
    else if (request == 's')
      reply += FormatStatus(Status_ ? Status_() : TServiceStatus{});
    else
      reply += "error unknown request";
    reply += '\n';
    ++answered;
  }
  it->second.Waiting.erase(0, answered);
  // The answers are short and bounded in number: they go at once or the viewer is gone.
  if (!SendAll(fd, reply)) Drop(fd);
}

void TServiceListener::Drop(int fd) {
  auto it = Clients_.find(fd);
  if (it == Clients_.end()) return;
  Loop_.Unwatch(it->second.Watch);
  close(fd);
  Clients_.erase(it);
  if (Clients_.empty() && IdleTimer_) {
    Loop_.Cancel(IdleTimer_);
    IdleTimer_ = 0;
  }
}

void TServiceListener::ArmIdle() {
  if (Clients_.empty()) return;
  TTime due = TTime::max();
  for (const auto& [fd, client] : Clients_) due = std::min(due, client.LastRequest + Idle_);
  if (IdleTimer_ && due == IdleDue_) return;
  if (IdleTimer_) Loop_.Cancel(IdleTimer_);
  IdleDue_ = due;
  IdleTimer_ = Loop_.At(due, [this] {
    IdleTimer_ = 0;
    CloseIdle();
  });
}

void TServiceListener::CloseIdle() {
  const TTime now = platform::TEventLoop::TClock::now();
  std::vector<int> idle;
  for (const auto& [fd, client] : Clients_)
    if (client.LastRequest + Idle_ <= now) idle.push_back(fd);
  for (int fd : idle) Drop(fd);
  ArmIdle();
}

}  // namespace kalmir
