/*
 * Subscribes to a broker and hands each message to the store of calls, on one event loop shared
 * with a web page. RunCollector settles configuration, library and store first, then builds loop,
 * client and page, and turns the loop until an end signal. The client goes round a cycle: Attempt
 * looks the host up, Connect opens a session, OnSocket reads it in batches, and Lose tears it down
 * and arms the next Attempt. The library's callbacks only note a loss in Lost_; Settle acts on it
 * once the library call has returned.
 */
#include "collect/collector.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string_view>

#include "collect/collect_store.h"
#include "exchange/line_logs.h"
#include "models/datafolder/data_folder.h"
#include "models/phonebook/book_names.h"
#include "models/settings/settings_file.h"
#include "outlets/host_lookup.h"
#include "outlets/mosquitto_library.h"
#include "outlets/outlet_config.h"
#include "platform/process/event_loop.h"
#include "platform/process/process_end.h"
#include "platform/runtime/build_info.h"
#include "platform/runtime/exit_codes.h"
#include "platform/runtime/run_error.h"
#include "web/site/web_page.h"

namespace kalmir {

namespace {

constexpr int kKeepaliveSeconds = 60;
// The broker's CONNACK within this, or the attempt has failed as a refused one has.
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr auto kFirstRetry = std::chrono::milliseconds(1000);
constexpr auto kLastRetry = std::chrono::milliseconds(30000);
// Messages read in one wake-up at most, so a flood still reaches the disk in bounded batches.
constexpr int kBatchPackets = 20000;

void Log(std::string_view line) { std::cerr << "kalmir collect: " << line << "\n" << std::flush; }

// The zero timeout makes this a question about now, never a wait; a failed poll counts as nothing
// to read.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Holds one session at a time: Mosq_ is null between attempts, and a handle of 0 means no watch or
// timer. Loop, library and store are held by reference and must outlive the client.
class TCollectClient {
 public:
  TCollectClient(platform::TEventLoop& loop, const TMosquittoLibrary& lib, TBrokerUrl broker,
                 std::string user, std::string password, std::string clientId,
                 std::vector<std::string> topics, TCollectStore& store)
      : Loop_(loop),
        Lib_(lib),
        Broker_(std::move(broker)),
        User_(std::move(user)),
        Password_(std::move(password)),
        ClientId_(std::move(clientId)),
        Topics_(std::move(topics)),
        Store_(store) {}
  ~TCollectClient() {
    if (Mosq_) Lib_.disconnect(Mosq_);
    Destroy();
    // Destroy leaves this timer alone, and its callback holds this, so it has to be cancelled
    // here.
    Loop_.Cancel(RetryTimer_);
  }

  bool Connected() const { return Connected_; }

  void Attempt() {
    RetryTimer_ = 0;
    Lookup_.Start(Broker_.Host, Broker_.Port, [this](THostAddresses found) {
      if (found.Addresses.empty()) return Lose(found.Error);
      // With TLS the library must have the name, which the certificate is checked against.
      Connect(Broker_.Tls ? Broker_.Host : found.Addresses.front());
    });
  }

 private:
  void Connect(const std::string& address) {
    // The same id and no clean session: the broker keeps our subscriptions and their calls.
    Mosq_ = Lib_.new_client(ClientId_.c_str(), false, this);
    if (!Mosq_) return Lose("cannot make an MQTT client: " + std::string(std::strerror(errno)));
    Lib_.int_option(Mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    Lib_.connect_callback_set(Mosq_, &TCollectClient::OnConnect);
    Lib_.disconnect_callback_set(Mosq_, &TCollectClient::OnDisconnect);
    Lib_.message_callback_set(Mosq_, &TCollectClient::OnMessage);
    // Without a user the password is not sent either; a user with an empty password goes out with
    // none at all.
    if (!User_.empty())
      Lib_.username_pw_set(Mosq_, User_.c_str(), Password_.empty() ? nullptr : Password_.c_str());
    if (Broker_.Tls) Lib_.int_option(Mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    // An errno left by earlier work must not pass for the cause of a failure here.
    errno = 0;
    // Without waiting for the connection: the loop serves the web page meanwhile, and a broker
    // that does not answer is given up at the deadline instead of the kernel's minutes.
    const int rc = Lib_.connect_async(Mosq_, address.c_str(), Broker_.Port, kKeepaliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
      const std::string why = FailureReason(Lib_, rc, Mosq_, Broker_.Host);
      return Lose(why);
    }
    // OnConnect cancels this timer on any answer, a refusal too, so it fires only when the broker
    // stayed silent. Settle then turns the noted loss into a new attempt.
    ConnectTimer_ = Loop_.After(kConnectTimeout, [this] {
      ConnectTimer_ = 0;
      if (Mosq_ && !Connected_ && !Lost_) {
        Lost_ = true;
        LossReason_ = "no answer within " + std::to_string(kConnectTimeout.count()) + " s";
      }
      Settle();
    });
    Fd_ = Lib_.socket(Mosq_);
    Watch_ = Loop_.Watch(Fd_, POLLIN, [this](short revents) { OnSocket(revents); });
    ArmKeepalive();
    // Asks for POLLOUT at once if the library still has bytes of its CONNECT to send.
    Settle();
  }

  void OnSocket(short revents) {
    if (!Mosq_) return;
    int rc = MOSQ_ERR_SUCCESS;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      // One batch: what the socket holds now, then one durable flush per line.
      int packets = 0;
      // The first read needs no check, since poll has just reported the socket. Further ones go on
      // only while more is waiting, so a read does not hold up the loop; what lies beyond the cap
      // is left for the next wake-up.
      do {
        rc = Lib_.loop_read(Mosq_, 1);
      } while (rc == MOSQ_ERR_SUCCESS && !Lost_ && ++packets < kBatchPackets && Readable(Fd_));
      Store_.Flush();
      // A hang-up counts as a loss only when nothing is left to read, so calls that arrived before
      // it are still taken.
      if (rc == MOSQ_ERR_SUCCESS && (revents & (POLLHUP | POLLERR)) && !Readable(Fd_))
        rc = MOSQ_ERR_CONN_LOST;
    }
    if (rc == MOSQ_ERR_SUCCESS && (revents & POLLOUT)) rc = Lib_.loop_write(Mosq_, 1);
    // A loss that a callback noted during the read or write keeps its own reason, such as a
    // refusal.
    if (rc != MOSQ_ERR_SUCCESS && !Lost_) {
      Lost_ = true;
      LossReason_ = FailureReason(Lib_, rc, Mosq_, Broker_.Host);
    }
    Settle();
  }

  // Has to run after library calls that may set Lost_ or queue output. POLLOUT is asked for only
  // while output is queued: a socket is nearly always writable, and the loop would otherwise spin.
  void Settle() {
    if (!Mosq_) return;
    if (Lost_) return Lose(LossReason_.empty() ? "connection lost" : LossReason_);
    Loop_.SetEvents(Watch_, static_cast<short>(POLLIN | (Lib_.want_write(Mosq_) ? POLLOUT : 0)));
  }

  // Runs every 30 s, half the keepalive, so that loop_misc can send a ping in time and notice one
  // that went unanswered.
  void ArmKeepalive() {
    KeepaliveTimer_ = Loop_.After(std::chrono::seconds(kKeepaliveSeconds / 2), [this] {
      KeepaliveTimer_ = 0;
      if (!Mosq_) return;
      if (Lib_.loop_misc(Mosq_) != MOSQ_ERR_SUCCESS && !Lost_) {
        Lost_ = true;
        LossReason_ = "no answer to the keepalive";
      }
      // Armed before Settle on purpose: if Settle finds a loss, Destroy cancels this new timer
      // too. The other way round, it would run on beside the next session's own.
      ArmKeepalive();
      Settle();
    });
  }

  // Unwatches before destroying, because the library closes the socket and its descriptor number
  // may be used again. Each handle is reset, so a second call finds nothing to release.
  void Destroy() {
    if (Watch_) Loop_.Unwatch(Watch_);
    Watch_ = 0;
    Loop_.Cancel(KeepaliveTimer_);
    KeepaliveTimer_ = 0;
    Loop_.Cancel(ConnectTimer_);
    ConnectTimer_ = 0;
    if (Mosq_) Lib_.destroy(Mosq_);
    Mosq_ = nullptr;
    Fd_ = -1;
  }

  // Ends the session, if there is one, and arms the next attempt. It must not be called from a
  // library callback, as Destroy frees the client the library is still working on.
  void Lose(const std::string& why) {
    Store_.Flush();
    Destroy();
    // One line for an outage, and another only when the reason changes, so a long outage with the
    // same error does not fill the log. Connected_ must still hold its old value here to choose
    // the wording.
    if (!OutageLogged_ || why != LoggedReason_) {
      Log((Connected_ ? "broker lost: " : "broker not reached: ") + why + "; trying again");
      OutageLogged_ = true;
      LoggedReason_ = why;
    }
    Connected_ = false;
    Lost_ = false;
    LossReason_.clear();
    // Successive failures wait 1, 2, 4, 8, 16 and then 30 s, as 32 is cut to the limit. Only an
    // accepted connection sets the delay back to 0.
    Delay_ = Delay_.count() == 0 ? kFirstRetry : std::min(Delay_ * 2, kLastRetry);
    RetryTimer_ = Loop_.After(Delay_, [this] { Attempt(); });
  }

  static void OnConnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<TCollectClient*>(self);
    me->Loop_.Cancel(me->ConnectTimer_);
    me->ConnectTimer_ = 0;
    if (rc != 0) {
      me->Lost_ = true;
      me->LossReason_ = std::string("refused: ") + me->Lib_.connack_string(rc);
      return;
    }
    // Subscribes on every connection, even where the broker kept the session: one that has lost it
    // would otherwise send nothing. Repeating a subscription merely replaces it.
    for (const std::string& topic : me->Topics_)
      me->Lib_.subscribe(me->Mosq_, nullptr, topic.c_str(), 1);
    me->Connected_ = true;
    me->Delay_ = std::chrono::milliseconds(0);
    // The first connection is logged, and later ones only after a logged outage.
    if (me->OutageLogged_ || !me->EverConnected_)
      Log("connected to " + me->Broker_.Text() + " as " + me->ClientId_);
    me->EverConnected_ = true;
    me->OutageLogged_ = false;
  }
  static void OnDisconnect(mosquitto*, void* self, int) {
    auto* me = static_cast<TCollectClient*>(self);
    me->Lost_ = true;
  }
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* me = static_cast<TCollectClient*>(self);
    if (message->payloadlen <= 0) return;  // an emptied retained topic
    // The payload has no closing zero, so its length goes along. The library frees the message
    // after this callback, so the view holds only during the call.
    me->Store_.Take(std::string_view(static_cast<const char*>(message->payload),
                                     static_cast<std::size_t>(message->payloadlen)));
  }

  platform::TEventLoop& Loop_;
  const TMosquittoLibrary& Lib_;
  TBrokerUrl Broker_;
  std::string User_;
  std::string Password_;
  std::string ClientId_;
  std::vector<std::string> Topics_;
  TCollectStore& Store_;
  mosquitto* Mosq_ = nullptr;
  int Fd_ = -1;
  platform::TEventLoop::THandle Watch_ = 0;
  platform::TEventLoop::THandle KeepaliveTimer_ = 0;
  platform::TEventLoop::THandle RetryTimer_ = 0;
  platform::TEventLoop::THandle ConnectTimer_ = 0;
  // Built from Loop_, so it has to stay declared after it.
  THostLookup Lookup_{Loop_};
  // Set by the callbacks and by failed calls, acted on in Settle, cleared in Lose.
  bool Lost_ = false;
  std::string LossReason_;
  bool Connected_ = false;
  bool EverConnected_ = false;
  bool OutageLogged_ = false;
  std::string LoggedReason_;
  // Zero means no failure since the last accepted connection.
  std::chrono::milliseconds Delay_{0};
};

std::string HostName() {
  // One byte is held back because gethostname may leave a cut name without its closing zero.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

}  // namespace

int RunCollector(const TCollectOptions& options) {
  const std::string dir = options.Dir.empty() ? std::string(".") : options.Dir;
  const std::string confPath = dir + "/kalmir.conf";
  TConfigRead conf = ReadOutletConfig(confPath);
  if (!conf) {
    Log(conf.Error().Text());
    return platform::kExitConfig;
  }
  if (auto applied = ApplyOutletOverrides(*conf, options.Overrides); !applied) {
    Log(applied.Error().Text());
    return platform::kExitUsage;
  }
  for (const std::string& warning : conf->Warnings) Log(warning);
  std::optional<TBrokerUrl> broker = conf->Mqtt;
  if (!options.Mqtt.empty()) {
    auto url = ParseBrokerUrl(options.Mqtt);
    if (!url) {
      Log("--mqtt: " + url.Error().Text());
      return platform::kExitUsage;
    }
    broker = *url;
  }
  if (!broker) {
    Log("no broker: give --mqtt URL or mqtt in " + confPath);
    return platform::kExitUsage;
  }
  const auto& lib = MosquittoLibrary();
  if (!lib) {
    Log(lib.Error().Text());
    return platform::kExitUnavailable;
  }
  // Zero or a negative option falls back to the configured number.
  const std::size_t maxLines =
      static_cast<std::size_t>(options.MaxLines > 0 ? options.MaxLines : conf->CollectMaxLines);
  TCollectStore store(dir, maxLines, Log);
  if (!store.Problem().empty()) {
    Log(store.Problem());
    return platform::kExitFileMissing;
  }
  // Each line keeps its call log open.
  rlimit files{};
  // Raises the soft limit to the hard one, which needs no privilege; if that fails, the collector
  // goes on with the limit it has.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<std::string> topics = {"kalmir/call", "kalmir/line/+/call"};
  for (const std::string& topic : options.Topics) topics.push_back(topic + "/call");
  // The broker knows the persistent session by this id, so a changed host name starts a new
  // session unless an id is given.
  const std::string clientId =
      options.ClientId.empty() ? "kalmir-collect-" + HostName() : options.ClientId;

  platform::CatchEndSignals();
  platform::TEventLoop loop;
  bool end = false;
  loop.Watch(platform::EndWakeFd(), POLLIN, [&end](short) { end = true; });
  TCollectClient client(loop, **lib, *broker, conf->MqttUser, conf->MqttPassword, clientId, topics,
                        store);
  // The page over every line: the book of DIR, the lines as they are under DIR/lines now.
  TDataFolder folder = DataFolderAt(dir);
  TSettingsRec settings;
  // If the settings cannot be read, the folder keeps the book that DataFolderAt gave it.
  if (ReadSettingsFile(folder.Settings, settings).Code == platform::kIoOk)
    NameBook(folder, settings);
  TBookNames names{TBookFileName(folder.Book)};
  const std::time_t started = std::time(nullptr);
  std::unique_ptr<TWebPage> page;
  TSiteHost host;
  host.Version = platform::kVersion;
  host.Book = [&folder] { return TBookFileName(folder.Book); };
  host.NameFor = [&names](std::string_view number) { return names.CommentFor(number); };
  // Lists the folders anew at each call, so lines added while running appear.
  host.Lines = [dir] {
    std::vector<TSiteLine> lines;
    for (const TLineFolder& line : LineFolders(dir))
      lines.push_back({line.Code, line.Label, InFolder(line.Folder, "KALMIR.OPS")});
    return lines;
  };
  host.Status = [&] {
    TSiteStatus status;
    status.Owner = "kalmir collect";
    status.Version = platform::kVersion;
    status.Since = started;
    status.Outlets.push_back(
        {"mqtt", broker->Text(), client.Connected() ? "connected" : "not connected"});
    // The lambda refers to the page pointer, which is null until the page has been made.
    if (page) status.Outlets.push_back(page->Outlet());
    return status;
  };
  page = std::make_unique<TWebPage>(loop, std::move(host), Log);
  // The page's address is a key's value: one that cannot be had is a bad configuration.
  if (auto listening = page->Start(*conf); !listening) {
    Log("kalmir.conf: " + listening.Error().Message);
    return platform::kExitConfig;
  }
  store.OnAppended([&page](const std::string& unit, const TCallRecord& call, std::int64_t record) {
    page->NewLineCall(unit, call, static_cast<TCallRecNo>(record));
  });
  Log("collecting the calls of " + broker->Text() + " into " + dir + "/lines (" +
      std::to_string(store.Lines()) + " lines)");
  client.Attempt();
  while (!end && platform::EndSignal() == 0) loop.RunOnce();
  store.Flush();
  // The store outlives the page, so the callback that reaches into the page is taken out before
  // the page stops.
  store.OnAppended({});
  page->Stop();
  Log("ended: " + std::to_string(store.Appended()) + " calls appended, " +
      std::to_string(store.Repeats()) + " repeats dropped");
  return platform::kExitNormal;
}

}  // namespace kalmir
