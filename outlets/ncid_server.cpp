#include "outlets/ncid_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "formats/ncid_line.h"

namespace kalmir {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kMaxInputLine = 1024;
// The start-up log is copied into a client's buffer in slices of this size, when less than
// half of one is left unsent, so a long log never sits in the buffer whole.
constexpr std::size_t kLogSlice = 64 * 1024;
// A drained buffer keeps this much room for the next lines; more is given back.
constexpr std::size_t kKeptRoom = 4096;

std::string PeerText(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
  }
  if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  return "?";
}

// A line from the owner with a CR or LF inside would split into two protocol lines.
void AppendLine(std::string& out, std::string_view line) {
  const std::size_t start = out.size();
  out.append(line);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
  }
  out.append(kCrLf);
}

// A relayed message reaches every client's screen: no escape sequence, bell or backspace of a
// sender's may come with it. C1 controls count too, in their UTF-8 form (C2 80 to C2 9F).
std::string WithoutControls(std::string_view line) {
  std::string clean;
  clean.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < line.size()) {
      const auto next = static_cast<unsigned char>(line[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    clean.push_back(line[i]);
  }
  return clean;
}

// Gives back a buffer's room beyond what it holds, once the room is the larger part.
void GiveBackRoom(std::string& buffer) {
  if (buffer.empty()) {
    if (buffer.capacity() > kKeptRoom) std::string().swap(buffer);
  } else if (buffer.capacity() > 2 * buffer.size() + kKeptRoom) {
    buffer.shrink_to_fit();
  }
}

}  // namespace

struct TNcidServer::TClient {
  int Fd = -1;
  platform::TEventLoop::THandle Watch = 0;
  short Events = POLLIN;
  std::string Peer;
  std::string Out;
  std::size_t OutHead = 0;  // bytes of Out already sent
  // Start-up: the call log still to send, and broadcasts that wait behind the 300 line.
  bool InStartup = true;
  TSnapshot Log;
  std::size_t LogNext = 0;
  std::string Held;
  std::string In;
  bool Discarding = false;  // inside an overlong input line

  std::size_t Unsent() const { return Out.size() - OutHead; }
};

TNcidServer::TNcidServer(platform::TEventLoop& loop, TNcidServerOptions options, TCallLog callLog,
                         TLog log)
    : Loop_(loop),
      Options_(std::move(options)),
      CallLog_(std::move(callLog)),
      Log_(std::move(log)),
      Rest_(loop, "ncid: cannot take a new client", Log_) {}

TNcidServer::~TNcidServer() {
  for (auto& [id, client] : Clients_) {
    Loop_.Unwatch(client->Watch);
    close(client->Fd);
  }
  Clients_.clear();
  if (CountTimer_) {
    Loop_.Cancel(CountTimer_);
    LogCounts();
  }
  if (ListenWatch_) Loop_.Unwatch(ListenWatch_);
  if (ListenFd_ >= 0) close(ListenFd_);
}

text::TStatus TNcidServer::Start() {
  const TListenAddress& address = Options_.Address;
  auto listener = platform::ListenOnTcp(address.Host, address.Port, address.Text(), SOMAXCONN);
  if (!listener) return text::Failure("ncid: " + listener.Error().Message);
  const int fd = listener->Fd;
  Port_ = listener->Port;
  ListenFd_ = fd;
  ListenWatch_ = Loop_.Watch(fd, POLLIN, [this](short) { Accept(); });
  Log_("ncid: listening on " + TListenAddress{address.Host, Port_}.Text());
  // Clients beyond what the descriptors allow would wait unaccepted without a word; held to
  // the limit, they are told the server is full.
  Claim_ = std::make_unique<platform::TDescriptorClaim>(Options_.MaxClients);
  Options_.MaxClients =
      platform::ClientsWithin(*Claim_, Options_.MaxClients, "ncid", "ncid_max_clients", Log_);
  return {};
}

void TNcidServer::Accept() {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    const int fd = accept4(ListenFd_, reinterpret_cast<sockaddr*>(&addr), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (Rest_.Shortage(errno, ListenWatch_)) return;
      Log_("ncid: accept failed: " + std::string(std::strerror(errno)));
      return;
    }
    const std::string peer = PeerText(addr);
    if (!AddressAllowed(Options_.Allow, addr)) {
      close(fd);
      if (!RefusalLogged_) {
        Log_("ncid: " + peer + " refused, its address is not in ncid_allow (said once)");
        RefusalLogged_ = true;
      }
      continue;
    }
    if (Clients_.size() >= Options_.MaxClients) {
      Refuse(fd, peer);
      continue;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const uint64_t id = NextId_++;
    auto client = std::make_unique<TClient>();
    client->Fd = fd;
    client->Peer = peer;
    client->Watch =
        Loop_.Watch(fd, POLLIN, [this, id](short revents) { OnClientEvent(id, revents); });
    TClient& c = *client;
    Clients_.emplace(id, std::move(client));
    Tell(Connected_, "ncid: client " + peer + " connected (" + std::to_string(Clients_.size()) +
                         " of " + std::to_string(Options_.MaxClients) + ")");
    AppendLine(c.Out, "200 Server: kalmir " + Options_.Version);
    AppendLine(c.Out, "210 API 1.0 Feature Set 1");
    if (Options_.CallLogLines == 0 || !CallLog_) {
      AppendLine(c.Out, "251 Call log not sent");
      AppendLine(c.Out, "300 End of connection startup");
      c.InStartup = false;
    } else {
      c.Log = Snapshot();
    }
    if (!Flush(c)) Drop(id, "went away during start-up", TEnd::Left);
  }
}

void TNcidServer::Refuse(int fd, const std::string& peer) {
  std::string line;
  AppendLine(line, OwnMessage("Server full: " + std::to_string(Options_.MaxClients) +
                              " clients are connected; try again later"));
  // A fresh socket's buffer is empty, so the one line goes out whole or not at all.
  [[maybe_unused]] const auto sent =
      send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
  Tell(Refused_, "ncid: client " + peer + " refused: " + std::to_string(Options_.MaxClients) +
                     " clients already connected");
}

void TNcidServer::Tell(std::size_t& count, const std::string& line) {
  if (LogEachClient_) {
    Log_(line);
    return;
  }
  ++count;
  if (CountTimer_) return;
  CountTimer_ = Loop_.After(Options_.CountPeriod, [this] {
    CountTimer_ = 0;
    LogCounts();
  });
}

void TNcidServer::LogCounts() {
  if (Connected_ + Left_ + Refused_ == 0) return;
  std::string line = "ncid: in the last " +
                     (Options_.CountPeriod == std::chrono::minutes(1)
                          ? std::string("minute")
                          : std::to_string(Options_.CountPeriod.count()) + " ms") +
                     " " + std::to_string(Connected_) + " clients connected, " +
                     std::to_string(Left_) + " left";
  if (Refused_) line += ", " + std::to_string(Refused_) + " refused (server full)";
  line += "; " + std::to_string(Clients_.size()) + " connected now";
  Connected_ = Left_ = Refused_ = 0;
  Log_(line);
}

TNcidServer::TSnapshot TNcidServer::Snapshot() {
  if (!Snapshot_) {
    auto copy = std::make_shared<TLogCopy>();
    copy->Lines = CallLog_(Options_.CallLogLines);
    copy->Ends.reserve(copy->Lines.size());
    std::size_t bytes = 0;
    for (const auto& line : copy->Lines) copy->Ends.push_back(bytes += line.size() + kCrLf.size());
    Snapshot_ = std::move(copy);
  }
  return Snapshot_;
}

bool TNcidServer::TakeRestOfLog(TClient& c) {
  const auto& ends = c.Log->Ends;
  const std::size_t sent = c.LogNext == 0 ? 0 : ends[c.LogNext - 1];
  const std::size_t rest = ends.empty() ? 0 : ends.back() - sent;
  if (c.Unsent() + rest + c.Held.size() > Options_.MaxOutput) return false;
  c.Out.reserve(c.Out.size() + rest + c.Held.size() + 64);
  Refill(c, true);
  return true;
}

void TNcidServer::Refill(TClient& c, bool whole) {
  if (!c.InStartup || (!whole && c.Unsent() >= kLogSlice / 2)) return;
  const auto& lines = c.Log->Lines;
  if (lines.empty()) {
    AppendLine(c.Out, "252 Call log empty");
  } else {
    const std::size_t goal = whole ? static_cast<std::size_t>(-1) : c.Unsent() + kLogSlice;
    while (c.LogNext < lines.size() && c.Unsent() < goal) AppendLine(c.Out, lines[c.LogNext++]);
    if (c.LogNext < lines.size()) return;
    AppendLine(c.Out, "250 End of call log");
  }
  AppendLine(c.Out, "300 End of connection startup");
  c.Out += c.Held;
  std::string().swap(c.Held);
  c.Log.reset();
  c.InStartup = false;
}

bool TNcidServer::Flush(TClient& c) {
  for (;;) {
    Refill(c);
    if (c.Unsent() == 0) break;
    const ssize_t n = send(c.Fd, c.Out.data() + c.OutHead, c.Unsent(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.OutHead += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  // Sent bytes are cut off once they are the larger part, so a buffer costs at most twice
  // what it holds and copying stays linear.
  if (c.OutHead == c.Out.size()) {
    c.Out.clear();
    c.OutHead = 0;
    GiveBackRoom(c.Out);
  } else if (c.OutHead > c.Out.size() / 2) {
    c.Out.erase(0, c.OutHead);
    c.OutHead = 0;
    GiveBackRoom(c.Out);
  }
  const short events = c.Unsent() > 0 ? (POLLIN | POLLOUT) : POLLIN;
  if (events != c.Events) {
    c.Events = events;
    Loop_.SetEvents(c.Watch, events);
  }
  return true;
}

bool TNcidServer::Queue(TClient& c, std::string_view text) {
  if (c.InStartup) {
    c.Held.append(text);
    return c.Held.size() + c.Unsent() <= Options_.MaxOutput;
  }
  c.Out.append(text);
  return Flush(c) && c.Unsent() <= Options_.MaxOutput;
}

std::string NcidCallLine(const TOutletCall& call) {
  std::string line;
  AppendNcidLine(line, TNcidLineKind::Call, call.Fields(), call.Today);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void TNcidServer::NewCall(const TOutletCall& call) {
  if (call.Late)
    CallLogChanged();
  else
    Broadcast(NcidCallLine(call));
}

void TNcidServer::Broadcast(std::string_view line) {
  // A new call changes the log, so the next client to connect takes a fresh copy; one still in
  // its start-up takes what it has yet to get of the old one, which then goes.
  if (Snapshot_) {
    std::vector<uint64_t> behind;
    for (auto& [id, client] : Clients_) {
      if (client->InStartup && !TakeRestOfLog(*client)) behind.push_back(id);
    }
    for (uint64_t id : behind) {
      Drop(id, "it reads too slowly (more than " + std::to_string(Options_.MaxOutput) +
                   " bytes of its start-up waiting when a call came)");
    }
    Snapshot_.reset();
  }
  SendToAll(line);
}

void TNcidServer::SendToAll(std::string_view line) {
  std::string text;
  AppendLine(text, line);
  std::vector<uint64_t> behind;
  for (auto& [id, client] : Clients_) {
    if (!Queue(*client, text)) behind.push_back(id);
  }
  for (uint64_t id : behind) {
    Drop(id, "it reads too slowly (more than " + std::to_string(Options_.MaxOutput) +
                 " bytes waiting)");
  }
}

void TNcidServer::OnClientEvent(uint64_t id, short revents) {
  auto it = Clients_.find(id);
  if (it == Clients_.end()) return;
  TClient& c = *it->second;
  if (revents & POLLNVAL) {
    Drop(id, "its socket broke");
    return;
  }
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    ReadFrom(id, c);  // reads to the end first, so a closed socket is told apart from a broken one
    if (Clients_.find(id) == Clients_.end()) return;
  }
  if (revents & POLLOUT) {
    if (!Flush(c)) Drop(id, "went away", TEnd::Left);
  }
}

void TNcidServer::ReadFrom(uint64_t id, TClient& c) {
  char buffer[4096];
  // A bounded amount per wake-up keeps one chatty client from starving the others.
  for (int round = 0; round < 16; ++round) {
    const ssize_t n = recv(c.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) {
      Drop(id, "", TEnd::Left);
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      Drop(id, std::string("its connection failed: ") + std::strerror(errno), TEnd::Left);
      return;
    }
    std::string_view data(buffer, static_cast<std::size_t>(n));
    while (!data.empty()) {
      const auto end = data.find('\n');
      const auto piece = data.substr(0, end);
      if (!c.Discarding) {
        if (c.In.size() + piece.size() > kMaxInputLine) {
          c.In.clear();
          c.Discarding = true;
        } else {
          c.In.append(piece);
        }
      }
      if (end == std::string_view::npos) break;
      data.remove_prefix(end + 1);
      if (c.Discarding) {
        c.Discarding = false;
        continue;
      }
      std::string line = std::move(c.In);
      c.In.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      HandleLine(line);
      // A relayed message may have dropped this very client as too slow.
      if (Clients_.find(id) == Clients_.end()) return;
    }
  }
}

void TNcidServer::HandleLine(std::string_view line) {
  if (!line.starts_with("MSG:")) return;  // keepalives, HELLO: and the rest need no answer
  std::string relayed = WithoutControls(line);
  if (const auto info = relayed.find("###"); info != std::string::npos) {
    relayed.replace(info, 3, "***");
  } else if (relayed.find("***") == std::string::npos) {
    relayed = OwnMessage(std::string_view(relayed).substr(4));
  }
  // A message is no call: the start-up log stays as it is.
  SendToAll(relayed);
  if (OnClientMessage) OnClientMessage(relayed);
}

void TNcidServer::Adjust(std::string line, std::size_t callLogLines) {
  Options_.Line = std::move(line);
  Options_.CallLogLines = callLogLines;
  Snapshot_.reset();
}

std::string TNcidServer::OwnMessage(std::string_view text) const {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[48];
  std::strftime(stamp, sizeof stamp, "***DATE*%m%d%Y*TIME*%H%M*", &local);
  // The placeholders clients know from the protocol's reference server: a field they test
  // against "-" would otherwise pass for a caller or a line of that name.
  const bool noLine = Options_.Line.empty() || Options_.Line == "-";
  return "MSG: " + std::string(text) + " " + stamp + "NAME*NONAME*NMBR*NONMBR*LINE*" +
         (noLine ? std::string("NOLINE") : Options_.Line) + "*MTYPE*NOTYPE*";
}

void TNcidServer::Drop(uint64_t id, const std::string& why, TEnd end) {
  auto it = Clients_.find(id);
  if (it == Clients_.end()) return;
  TClient& c = *it->second;
  Loop_.Unwatch(c.Watch);
  close(c.Fd);
  const std::string peer = c.Peer;
  Clients_.erase(it);
  const std::string line =
      "ncid: client " + peer + (why.empty() ? " disconnected" : " dropped: " + why);
  if (end == TEnd::Dropped)
    Log_(line);
  else
    Tell(Left_, line);
}

}  // namespace kalmir
