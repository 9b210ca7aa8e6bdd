#include "outlets/mqtt_publisher.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "outlets/mosquitto_library.h"
#include "text/label_code.h"

namespace kalmir {

namespace {

constexpr auto kStopWait = std::chrono::seconds(2);

// Only called once Start found the library (mosquitto_library.h).
const TMosquittoLibrary& Mosquitto() { return *MosquittoLibrary().Value(); }

// A JSON string literal of text (which the caller keeps valid UTF-8).
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string ReasonOf(int rc, mosquitto* mosq, const TBrokerUrl& broker) {
  return FailureReason(Mosquitto(), rc, mosq, broker.Host);
}

constexpr char kHandshakeEnded[] =
    "the connection ended before the broker answered; does the port speak TLS?";

// The error a socket's connection ended with, or 0.
int SocketError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

int BytesWaiting(int fd) {
  int bytes = 0;
  return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

// The CONNACK codes of MQTT 3.1.1 that are about who we are rather than the broker's state.
bool IsLoginRefusal(int code) { return code == 4 || code == 5; }

std::string SafeIdPart(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    out += ok ? c : '_';
  }
  return out;
}

// Home Assistant takes an entity id only in lower case letters, digits and single '_' between
// them; a plain label lowered is what it made of the old object_id, and every other byte is
// spelled in hex. Two labels may still meet here ("HOME" and "home"): the entity id is only a
// wish, which Home Assistant makes unique itself; unique_id is what tells entities apart.
std::string EntityIdOf(std::string_view domain, std::string_view line, std::string_view entity) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = std::string(domain) + ".kalmir";
  bool inRun = false;  // inside a run of letters and digits
  if (line != "-") {
    for (char c : line) {
      const auto u = static_cast<unsigned char>(c);
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (plain) {
        if (!inRun) out += '_';
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      } else {
        out += '_';
        out += kHex[u >> 4];
        out += kHex[u & 0x0F];
      }
      inRun = plain;
    }
  }
  return out + "_" + std::string(entity);
}

// The local moment of a call with the zone's offset at that moment, as a JSON value: what a
// reader in another zone (Home Assistant's own, say) needs; null when the call's date or time
// has no value.
std::string ZonedTimestamp(const TOutletCall& call) {
  char iso[24];
  const std::size_t n = FormatIsoDateTime(iso, call.Date, call.Time, call.Today);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (n == 0 || std::sscanf(iso, "%d-%d-%dT%d:%d", &year, &month, &day, &hour, &minute) != 5) {
    return "null";
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;  // the zone's own rule decides, for this day of the year
  if (mktime(&local) == static_cast<std::time_t>(-1)) return "null";
  const long offset = local.tm_gmtoff;
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char out[48];
  std::snprintf(out, sizeof out, "\"%.*s:00%c%02ld:%02ld\"", static_cast<int>(n), iso,
                offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out;
}

}  // namespace

std::string MqttNodeId(std::string_view line) { return "kalmir_" + text::LabelCode(line); }

TMqttPublisher::TMqttPublisher(platform::TEventLoop& loop, TMqttOptions options, TLog log)
    : Loop_(loop), Options_(std::move(options)), Log_(std::move(log)) {
  char host[64] = "";
  gethostname(host, sizeof host - 1);
  ClientId_ = "kalmir-" + SafeIdPart(host) + "-" + std::to_string(getpid());
  // A broker drops a client when another connects with its id: publishers that live at once
  // in one process (an owner of several lines, a test) each have one of their own.
  static std::atomic<unsigned> made{0};
  if (const unsigned n = ++made; n > 1) ClientId_ += "-" + std::to_string(n);
  if (Options_.Broker.Tls) {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      signal(SIGPIPE, SIG_IGN);
    }
  }
}

TMqttPublisher::~TMqttPublisher() {
  if (Mosq_ && State_ == TState::Connected) {
    const std::string offline = "offline";
    Mosquitto().publish(Mosq_, nullptr, StatusTopic().c_str(), static_cast<int>(offline.size()),
                        offline.data(), 1, true);
    Mosquitto().disconnect(Mosq_);
    Mosquitto().loop_write(Mosq_, 1);
  }
  Destroy();
  if (RetryTimer_) Loop_.Cancel(RetryTimer_);
  if (StopTimer_) Loop_.Cancel(StopTimer_);
}

std::string TMqttPublisher::DiscoveryTopic() const {
  return "homeassistant/sensor/" + MqttNodeId(Options_.Line) + "/last_caller/config";
}

std::string TMqttPublisher::DiscoveryPayload() const { return Discovery().front().second; }

std::vector<std::pair<std::string, std::string>> TMqttPublisher::Discovery() const {
  const std::string node = MqttNodeId(Options_.Line);
  const std::string device = "{\"identifiers\":[" + JsonString(node) +
                             "],\"name\":" + JsonString("kalmir " + Options_.Line) +
                             ",\"manufacturer\":\"kalmir\",\"model\":\"caller-ID logger\"" +
                             ",\"sw_version\":" + JsonString(Options_.Version) + "}";
  const std::string origin =
      "{\"name\":\"kalmir\"" +
      (Options_.Version.empty() ? "" : ",\"sw_version\":" + JsonString(Options_.Version)) + "}";
  using TFields = std::vector<std::pair<const char*, std::string>>;
  const auto entity = [&](std::string_view domain, std::string_view name, TFields fields) {
    const std::string object = std::string(name);
    TFields all = {
        {"unique_id", JsonString(node + "_" + object)},
        {"default_entity_id", JsonString(EntityIdOf(domain, Options_.Line, object))},
    };
    all.insert(all.end(), fields.begin(), fields.end());
    all.insert(all.end(), {
                              {"availability_topic", JsonString(StatusTopic())},
                              {"payload_available", JsonString("online")},
                              {"payload_not_available", JsonString("offline")},
                              {"device", device},
                              {"origin", origin},
                          });
    std::string out = "{";
    for (const auto& [key, value] : all) {
      if (out.size() > 1) out += ',';
      out += JsonString(key) + ":" + value;
    }
    return std::pair{"homeassistant/" + std::string(domain) + "/" + node + "/" + object + "/config",
                     out + "}"};
  };
  return {
      // The state is the caller's name, or the number when the call has no name.
      entity("sensor", "last_caller",
             {
                 {"name", JsonString("Last caller")},
                 {"state_topic", JsonString(LastCallTopic())},
                 {"value_template",
                  JsonString("{{ value_json.name if value_json.name else value_json.number }}")},
                 {"json_attributes_topic", JsonString(LastCallTopic())},
                 {"icon", JsonString("mdi:phone-incoming")},
             }),
      // When the last call was, in the unit's zone, which Home Assistant's may not be.
      entity("sensor", "last_call_time",
             {
                 {"name", JsonString("Last call time")},
                 {"state_topic", JsonString(LastCallTopic())},
                 {"value_template", JsonString("{{ value_json.timestamp }}")},
                 {"device_class", JsonString("timestamp")},
                 {"icon", JsonString("mdi:phone-clock")},
             }),
      // Fired by every message of the call topic: a second call from the same person, each of
      // the calls sent after an outage. A call that was not ringing when it was told (late)
      // has an event type of its own, for automations that react only to a ringing phone.
      entity("event", "call",
             {
                 {"name", JsonString("Call")},
                 {"state_topic", JsonString(CallTopic())},
                 {"event_types", "[\"call\",\"late_call\"]"},
                 {"value_template",
                  JsonString("{{ dict(value_json, event_type=('late_call' if value_json.late "
                             "else 'call')) | to_json }}")},
                 {"icon", JsonString("mdi:phone-ring")},
             }),
  };
}

void TMqttPublisher::Start() {
  if (State_ != TState::Idle) return;
  if (const auto& library = MosquittoLibrary(); !library) {
    // Nothing to queue for: the calls are in the log, and nothing will ever send them.
    State_ = TState::Stopped;
    Log_("mqtt: off, the MQTT library cannot be loaded (" + library.Error().Message +
         "); install the package libmosquitto1");
    return;
  }
  Attempt();
}

void TMqttPublisher::Configure() {
  Mosquitto().int_option(Mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  Mosquitto().connect_callback_set(Mosq_, &TMqttPublisher::OnConnect);
  Mosquitto().disconnect_callback_set(Mosq_, &TMqttPublisher::OnDisconnect);
  Mosquitto().publish_callback_set(Mosq_, &TMqttPublisher::OnPublish);
  if (!Options_.User.empty()) {
    Mosquitto().username_pw_set(Mosq_, Options_.User.c_str(),
                                Options_.Password.empty() ? nullptr : Options_.Password.c_str());
  }
  const std::string offline = "offline";
  Mosquitto().will_set(Mosq_, StatusTopic().c_str(), static_cast<int>(offline.size()),
                       offline.data(), 1, true);
  if (Options_.Broker.Tls) Mosquitto().int_option(Mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
}

void TMqttPublisher::Attempt() {
  RetryTimer_ = 0;
  State_ = TState::Connecting;
  Lookup_.Start(Options_.Broker.Host, Options_.Broker.Port, [this](THostAddresses found) {
    if (found.Addresses.empty()) {
      LossReason_ = found.Error;
      Lose();
      return;
    }
    // With TLS the library must have the name, which the certificate is checked against; it
    // looks it up once more, right after it was found.
    Addresses_ = Options_.Broker.Tls ? std::vector<std::string>{Options_.Broker.Host}
                                     : std::move(found.Addresses);
    NextAddress_ = 0;
    Connect();
  });
}

void TMqttPublisher::Connect() {
  RetryTimer_ = 0;
  Mosq_ = Mosquitto().new_client(ClientId_.c_str(), true, this);
  if (!Mosq_) {
    LossReason_ = "cannot make an MQTT client: " + std::string(std::strerror(errno));
    Lose();
    return;
  }
  Configure();
  State_ = TState::Connecting;
  Lost_ = false;
  TcpUp_ = false;
  ConnectTimer_ = Loop_.After(Options_.ConnectTimeout, [this] {
    ConnectTimer_ = 0;
    const auto ms = Options_.ConnectTimeout.count();
    LossReason_ = "no answer within " +
                  (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
    Lose();
  });
  const int keepalive = static_cast<int>(Options_.Keepalive.count());
  const std::string& address = Addresses_[NextAddress_++];
  errno = 0;
  const int rc = Mosquitto().connect_async(Mosq_, address.c_str(), Options_.Broker.Port, keepalive);
  // A connection refused at once has its error taken by the library's first TLS write, which
  // the socket then no longer tells; the reason is kept from here.
  EarlyError_ = errno == ECONNREFUSED || errno == ENETUNREACH || errno == EHOSTUNREACH ||
                        errno == ECONNRESET || errno == ETIMEDOUT
                    ? errno
                    : 0;
  if (rc != MOSQ_ERR_SUCCESS) {
    LossReason_ = ReasonOf(rc, Mosq_, Options_.Broker);
    Lose();
    return;
  }
  Settle();
}

void TMqttPublisher::OnSocket(short revents) {
  if (!Mosq_) return;
  const bool hungUp = revents & (POLLHUP | POLLERR | POLLNVAL);
  // Over TLS the library takes a connection that failed before its handshake for one still
  // on its way, and would try the dead socket for ever: the kernel's word decides.
  if (!TcpUp_ && (hungUp || (revents & POLLOUT))) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    const int error = SocketError(Fd_);
    if (error != 0 || getpeername(Fd_, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
      const int why = error != 0 ? error : EarlyError_;
      // Reset once made, or closed with no error left to tell (the library may have taken
      // it first): what listens there took the handshake for something else.
      const bool wasMade = why == ECONNRESET || why == EPIPE || why == 0;
      LossReason_ = Options_.Broker.Tls && wasMade ? kHandshakeEnded
                    : why != 0                     ? std::strerror(why)
                                                   : "the connection failed";
      Lose();
      return;
    }
    TcpUp_ = true;
  }
  int rc = MOSQ_ERR_SUCCESS;
  if (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) rc = Mosquitto().loop_read(Mosq_, 1);
  // What the broker sent before it went is taken first (an acknowledgement among it spares a
  // call being sent twice); then a closed socket is a lost connection, whatever the library
  // makes of it.
  for (int before = BytesWaiting(Fd_);
       hungUp && rc == MOSQ_ERR_SUCCESS && Mosq_ && !Lost_ && before > 0;) {
    rc = Mosquitto().loop_read(Mosq_, 1);
    const int after = BytesWaiting(Fd_);
    if (after >= before) break;
    before = after;
  }
  if (rc == MOSQ_ERR_SUCCESS && Mosq_ && (revents & POLLOUT) && !Lost_ && !hungUp) {
    rc = Mosquitto().loop_write(Mosq_, 1);
  }
  if (rc != MOSQ_ERR_SUCCESS && !Lost_) {
    Lost_ = true;
    LossReason_ = ReasonOf(rc, Mosq_, Options_.Broker);
  }
  if (hungUp && !Lost_) {
    const int error = SocketError(Fd_);
    Lost_ = true;
    LossReason_ = Options_.Broker.Tls && State_ == TState::Connecting ? kHandshakeEnded
                  : error != 0                                        ? std::strerror(error)
                                                                      : "the connection closed";
  }
  Settle();
}

void TMqttPublisher::Settle() {
  if (!Mosq_) return;
  if (Lost_ || Mosquitto().socket(Mosq_) < 0) {
    if (LossReason_.empty()) LossReason_ = "the connection closed";
    Lose();
    return;
  }
  const int fd = Mosquitto().socket(Mosq_);
  // Until the connection is made its socket turns writable (or fails): that is watched.
  const short events = POLLIN | (!TcpUp_ || Mosquitto().want_write(Mosq_) ? POLLOUT : 0);
  if (fd != Fd_) {
    // The library closed and reopened its socket; the number may even be the same one reused,
    // so the old registration goes first.
    if (Watch_) Loop_.Unwatch(Watch_);
    Fd_ = fd;
    Watch_ = Loop_.Watch(fd, events, [this](short revents) { OnSocket(revents); });
    Events_ = events;
  } else if (events != Events_) {
    Loop_.SetEvents(Watch_, events);
    Events_ = events;
  }
  ArmKeepalive();
}

void TMqttPublisher::ArmKeepalive() {
  if (KeepaliveTimer_) Loop_.Cancel(KeepaliveTimer_);
  // The library counts in whole seconds; one more keeps its ping from being a second late.
  KeepaliveTimer_ = Loop_.After(Options_.Keepalive + std::chrono::seconds(1), [this] {
    KeepaliveTimer_ = 0;
    if (!Mosq_) return;
    const int rc = Mosquitto().loop_misc(Mosq_);
    if (rc != MOSQ_ERR_SUCCESS && !Lost_) {
      Lost_ = true;
      LossReason_ = ReasonOf(rc, Mosq_, Options_.Broker);
    }
    Settle();
  });
}

void TMqttPublisher::Destroy() {
  if (Watch_) Loop_.Unwatch(Watch_);
  Watch_ = 0;
  Fd_ = -1;
  Events_ = 0;
  if (KeepaliveTimer_) Loop_.Cancel(KeepaliveTimer_);
  KeepaliveTimer_ = 0;
  if (ConnectTimer_) Loop_.Cancel(ConnectTimer_);
  ConnectTimer_ = 0;
  if (Mosq_) Mosquitto().destroy(Mosq_);
  Mosq_ = nullptr;
  Lookup_.Cancel();
}

void TMqttPublisher::Lose() {
  const bool wasConnected = State_ == TState::Connected;
  const bool stopping = State_ == TState::Stopping;
  Destroy();
  for (TEntry& entry : Queue_) {
    entry.Sent = false;
    entry.Mids.clear();
  }
  std::string reason = std::move(LossReason_);
  LossReason_.clear();
  Lost_ = false;
  const int refused = Refused_;
  Refused_ = 0;
  if (stopping) {
    State_ = TState::Stopped;
    if (StopTimer_) Loop_.Cancel(StopTimer_);
    StopTimer_ = 0;
    if (auto done = std::move(StopDone_)) done();
    return;
  }
  State_ = TState::Waiting;
  if (!wasConnected && !refused && NextAddress_ < Addresses_.size()) {
    // The name has more addresses (IPv6 and IPv4, say): the next one is tried at once.
    RetryTimer_ = Loop_.After(std::chrono::milliseconds(0), [this] { Connect(); });
    return;
  }
  Addresses_.clear();
  NextAddress_ = 0;
  if (wasConnected) {
    Log_("mqtt: lost the broker " + Options_.Broker.Text() + " (" + reason +
         "); calls wait until it is back");
    OutageReported_ = true;
    ReportedReason_ = reason;
    Delay_ = Options_.FirstRetry;
  } else {
    Note(reason, refused);
    Delay_ = Delay_.count() == 0 ? Options_.FirstRetry : std::min(Delay_ * 2, Options_.LastRetry);
  }
  RetryTimer_ = Loop_.After(Delay_, [this] { Attempt(); });
}

// A failed attempt is told once per outage; again only when the broker itself turns us away
// for a new reason (a changed password, say), which needs the user rather than patience.
void TMqttPublisher::Note(std::string reason, int refused) {
  if (OutageReported_ && (refused == 0 || reason == ReportedReason_)) return;
  const std::string broker = Options_.Broker.Text();
  if (IsLoginRefusal(refused)) {
    Log_("mqtt: the broker " + broker + " refused the login (" + reason +
         "); check mqtt_user and mqtt_password_file; calls wait until it lets us in");
  } else if (refused != 0) {
    Log_("mqtt: the broker " + broker + " refused the connection (" + reason +
         "); calls wait until it takes them");
  } else {
    Log_("mqtt: cannot reach the broker " + broker + " (" + reason +
         "); calls wait until it answers");
  }
  OutageReported_ = true;
  ReportedReason_ = std::move(reason);
}

void TMqttPublisher::OnConnect(mosquitto*, void* self, int rc) {
  auto& p = *static_cast<TMqttPublisher*>(self);
  if (p.ConnectTimer_) p.Loop_.Cancel(p.ConnectTimer_);
  p.ConnectTimer_ = 0;
  if (rc != 0) {
    p.Lost_ = true;
    p.Refused_ = rc;
    p.LossReason_ = Mosquitto().connack_string(rc);
    return;
  }
  p.State_ = TState::Connected;
  p.Delay_ = std::chrono::milliseconds(0);
  // A predecessor's topics go first: this connection's own messages then stand over them.
  const auto discovery = p.Discovery();
  for (const std::string& topic : p.Options_.ClearFirst) {
    const bool own = topic == p.StatusTopic() ||
                     std::any_of(discovery.begin(), discovery.end(),
                                 [&](const auto& entry) { return entry.first == topic; });
    if (!own) Mosquitto().publish(p.Mosq_, nullptr, topic.c_str(), 0, nullptr, 1, true);
  }
  p.Options_.ClearFirst.clear();
  p.Announce();
  const std::size_t waiting = p.Queue_.size();
  // Every waiting call goes to <topic>/call; only the newest is the last call.
  for (std::size_t i = 0; i < p.Queue_.size(); ++i) p.Send(p.Queue_[i], i + 1 == p.Queue_.size());
  const std::string broker = p.Options_.Broker.Text();
  if (!p.EverConnected_) {
    p.Log_("mqtt: connected to " + broker +
           (waiting ? "; " + std::to_string(waiting) + " waiting calls sent" : ""));
  } else if (p.OutageReported_) {
    p.Log_("mqtt: the broker " + broker + " is back; " + std::to_string(waiting) +
           " waiting calls sent");
  }
  p.EverConnected_ = true;
  p.OutageReported_ = false;
  p.ReportedReason_.clear();
}

void TMqttPublisher::Announce() {
  const std::string online = "online";
  Mosquitto().publish(Mosq_, nullptr, StatusTopic().c_str(), static_cast<int>(online.size()),
                      online.data(), 1, true);
  for (const auto& [topic, payload] : Discovery()) {
    Mosquitto().publish(Mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                        payload.data(), 1, true);
  }
}

void TMqttPublisher::Refresh() {
  if (State_ != TState::Connected || !Mosq_) return;
  Announce();
  Settle();
}

void TMqttPublisher::NewCall(const TOutletCall& call) {
  std::string payload = OutletCallJson(call);
  payload.pop_back();  // the object's closing brace
  payload += ",\"timestamp\":" + ZonedTimestamp(call) + "}";
  Publish(std::move(payload));
}

void TMqttPublisher::OnDisconnect(mosquitto*, void* self, int rc) {
  auto& p = *static_cast<TMqttPublisher*>(self);
  p.Lost_ = true;
  if (p.LossReason_.empty())
    p.LossReason_ = rc == 0 ? "disconnected" : ReasonOf(rc, p.Mosq_, p.Options_.Broker);
}

void TMqttPublisher::OnPublish(mosquitto*, void* self, int mid) {
  auto& p = *static_cast<TMqttPublisher*>(self);
  if (p.State_ == TState::Stopping) {
    const auto it = std::find(p.EndMids_.begin(), p.EndMids_.end(), mid);
    if (it != p.EndMids_.end()) {
      p.EndMids_.erase(it);
      if (p.EndMids_.empty()) Mosquitto().disconnect(p.Mosq_);
      return;
    }
  }
  for (auto it = p.Queue_.begin(); it != p.Queue_.end(); ++it) {
    auto& mids = it->Mids;
    for (auto m = mids.begin(); m != mids.end(); ++m) {
      if (*m != mid) continue;
      mids.erase(m);
      if (mids.empty() && it->Sent) p.Queue_.erase(it);
      return;
    }
  }
}

void TMqttPublisher::Send(TEntry& entry, bool alsoLastCall) {
  entry.Mids.clear();
  int mid = 0;
  const int size = static_cast<int>(entry.Payload.size());
  if (Mosquitto().publish(Mosq_, &mid, CallTopic().c_str(), size, entry.Payload.data(), 1, false) !=
      MOSQ_ERR_SUCCESS) {
    return;  // the connection is going; the call is sent again on the next one
  }
  entry.Mids.push_back(mid);
  if (alsoLastCall && Mosquitto().publish(Mosq_, &mid, LastCallTopic().c_str(), size,
                                          entry.Payload.data(), 1, true) == MOSQ_ERR_SUCCESS) {
    entry.Mids.push_back(mid);
  }
  entry.Sent = true;
}

std::vector<std::string> TMqttPublisher::RetainedTopics() const {
  std::vector<std::string> topics = {StatusTopic(), LastCallTopic()};
  for (const auto& entry : Discovery()) topics.push_back(entry.first);
  for (const std::string& topic : Options_.ClearFirst) {
    if (std::find(topics.begin(), topics.end(), topic) == topics.end()) topics.push_back(topic);
  }
  return topics;
}

void TMqttPublisher::TrimQueue() {
  while (Queue_.size() > Options_.QueueLimit && !Queue_.empty()) {
    Queue_.pop_front();
    Log_("mqtt: " + std::to_string(Options_.QueueLimit) +
         " calls wait for the broker; the oldest of them is dropped");
  }
}

std::vector<std::string> TMqttPublisher::TakeWaiting() {
  std::vector<std::string> payloads;
  for (TEntry& entry : Queue_) payloads.push_back(std::move(entry.Payload));
  Queue_.clear();
  return payloads;
}

void TMqttPublisher::TakeOver(std::vector<std::string> payloads) {
  if (State_ == TState::Stopping || State_ == TState::Stopped) return;
  for (auto it = payloads.rbegin(); it != payloads.rend(); ++it) {
    Queue_.push_front(TEntry{std::move(*it), {}, false});
  }
  TrimQueue();
  // On a connection already up they go now, none of them the last call: newer ones were sent.
  if (State_ == TState::Connected) {
    for (TEntry& entry : Queue_) {
      if (!entry.Sent) Send(entry, false);
    }
    Settle();
  }
}

void TMqttPublisher::SetQueueLimit(std::size_t limit) {
  Options_.QueueLimit = std::max<std::size_t>(limit, 1);
  TrimQueue();
}

void TMqttPublisher::Publish(std::string payload) {
  if (State_ == TState::Stopping || State_ == TState::Stopped) return;
  Queue_.push_back(TEntry{std::move(payload), {}, false});
  TrimQueue();
  if (State_ == TState::Connected) {
    Send(Queue_.back(), true);
    Settle();
  }
}

void TMqttPublisher::Stop(std::function<void()> done) {
  End({{StatusTopic(), "offline"}}, std::move(done));
}

void TMqttPublisher::Retire(std::vector<std::string> topics, std::function<void()> done) {
  std::vector<std::pair<std::string, std::string>> empty;
  for (std::string& topic : topics) empty.emplace_back(std::move(topic), "");
  End(empty, std::move(done));
}

void TMqttPublisher::End(const std::vector<std::pair<std::string, std::string>>& retained,
                         std::function<void()> done) {
  if (State_ == TState::Stopping || State_ == TState::Stopped) {
    if (done) done();
    return;
  }
  if (RetryTimer_) Loop_.Cancel(RetryTimer_);
  RetryTimer_ = 0;
  if (State_ != TState::Connected || !Mosq_) {
    Destroy();
    State_ = TState::Stopped;
    if (done) done();
    return;
  }
  State_ = TState::Stopping;
  StopDone_ = std::move(done);
  // An empty retained message removes what the topic held. The DISCONNECT waits for the
  // broker's acknowledgements: closed with them unread, the socket ends in a reset, which can
  // cost the broker the DISCONNECT itself, and it then publishes the will over what was said.
  EndMids_.clear();
  for (const auto& [topic, payload] : retained) {
    int mid = 0;
    if (Mosquitto().publish(Mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                            payload.empty() ? nullptr : payload.data(), 1,
                            true) == MOSQ_ERR_SUCCESS) {
      EndMids_.push_back(mid);
    }
  }
  if (EndMids_.empty()) Mosquitto().disconnect(Mosq_);
  StopTimer_ = Loop_.After(kStopWait, [this] {
    StopTimer_ = 0;
    LossReason_ = "stopped";
    Lose();
  });
  Settle();
}

}  // namespace kalmir
