#include "service/service.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "models/calllog/call_feed.h"
#include "models/calllog/call_log_file.h"
#include "models/datafolder/data_folder.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_names.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"
#include "outlets/calls/call_outlets.h"
#include "outlets/ncid_server.h"
#include "outlets/outlet_config.h"
#include "platform/files/record_file.h"
#include "platform/process/event_loop.h"
#include "platform/process/process_end.h"
#include "platform/runtime/build_info.h"
#include "platform/runtime/console.h"
#include "platform/runtime/exit_codes.h"
#include "platform/runtime/run_error.h"
#include "platform/serial/pc_io_linux.h"
#include "platform/serial/port_problem.h"
#include "service/book_names_log.h"
#include "service/new_call_line.h"
#include "service/service_log.h"
#include "service/service_port.h"
#include "service/service_socket.h"
#include "tv/base/collection.h"
#include "tv/base/cp866.h"
#include "web/site/web_page.h"

namespace kalmir {

namespace {

using namespace std::chrono_literals;

// Set once SIGTERM or SIGINT, or the kernel's SIGHUP for a terminal that went away, asked for
// the end (platform/process/process_end.h): the wait wakes, and a download in progress gives up.
bool Stopping() { return platform::EndSignal() != 0; }

// The command line over kalmir.conf, and under both the unit's default line, so a folder's
// own line still names a unit of a service template.
text::TStatusOf<TConfigError> ApplyCommandLine(TOutletConfig& config,
                                               const TServiceOptions& options) {
  if (auto applied = ApplyOutletOverrides(config, options.Overrides); !applied) return applied;
  if (config.LineGiven || options.DefaultLine.empty()) return {};
  return ApplyOutletOverrides(config, {{"line", options.DefaultLine}});
}

// The first pause before the port is tried again, and the longest one.
constexpr auto kFirstRetry = 500ms;
constexpr auto kLongestRetry = 10s;

// What ProblemLogged_ holds after the line went away.
constexpr const char kLostLogged[] = "\n";

std::string ErrnoText(int error) { return std::strerror(error); }

class TService {
 public:
  explicit TService(const TServiceOptions& options)
      : Options_(options),
        Log_(options.Verbose),
        Ports_(PortOptions(options)),
        Port_(Ports_),
        Names_({}, BookNamesLog(Log_)),
        Feed_([this](std::string_view number) { return Names_.CommentFor(number); }),
        NewCallLog_(Log_),
        ImageBytes_(kImageSize, 0) {
    Feed_.Listen(NewCallLog_);
  }

  int Run();

 private:
  static platform::TLinuxPortIOOptions PortOptions(const TServiceOptions& options) {
    platform::TLinuxPortIOOptions o;
    o.Device = options.Device;
    return o;
  }

  int ReadConfig();
  bool ReadSettings(bool atStart);
  bool InstallSignals();
  void OpenPort();
  void CheckPort();
  void PortLost();
  void ScheduleRetry();
  void OnPortReadable();
  // Why a fetch runs, which says what of its calls is news.
  enum class TWhy { CatchUp, Announced, Asked };
  TFetchResult Fetch(TWhy kind, std::string_view why);
  void CatchUpIfDue();
  void Reload();
  void ReloadConfig();
  std::string DeviceName() const;
  void Shutdown();
  // What the socket's status request is answered from.
  TServiceStatus Status() const;
  TFetchResult Noted(TFetchResult result);
  std::unique_ptr<TWebPage> MakePage();

  TServiceOptions Options_;
  TServiceLog Log_;
  platform::TEventLoop Loop_;
  TOutletConfig Config_;
  platform::TLinuxPortIO Ports_;
  TServicePortIO Port_;
  // The data folder, the current one; its book the one the settings name, as last read.
  TDataFolder Folder_ = DataFolderAt(".");
  TBookNames Names_;
  TCallFeed Feed_;
  TNewCallLog NewCallLog_;
  tv::TCollection ImageBytes_;
  bool DownloadBusy_ = false;
  std::unique_ptr<TCallOutlets> Outlets_;
  std::unique_ptr<TServiceListener> Listener_;
  std::unique_ptr<TWebPage> Page_;

  int WatchedFd_ = -1;
  platform::TEventLoop::THandle PortWatch_ = 0;
  platform::TEventLoop::THandle RetryTimer_ = 0;
  std::chrono::milliseconds RetryPause_ = kFirstRetry;
  bool PortOpen_ = false;
  bool PortEverOpen_ = false;
  std::string ProblemLogged_;
  bool UnitSilent_ = false;
  // Fetches in a row whose image had a wrong check byte; the first is logged, the count when
  // an image is taken again.
  int SumFailures_ = 0;
  // The port has just come (at start, back, another one): what the unit stored meanwhile is
  // fetched before anything else. Owed while that fetch has not gone through, so its calls,
  // when a later fetch brings them, are still late.
  bool CatchUpDue_ = false;
  bool CatchUpOwed_ = false;
  std::time_t Started_ = 0;
  std::time_t FetchAt_ = 0;  // when the last fetch ended; 0: none yet
  TFetchResult LastFetch_;
};

int TService::ReadConfig() {
  TConfigRead read = ReadDataFolderConfig();
  // A file someone else may have written is not ours to refuse to run over: the calls are
  // still logged, only what it would have turned on stays off.
  if (!read && !read.Error().Untrusted) {
    Log_.Fault(read.Error().Text());
    return platform::kExitConfig;
  }
  if (!read) Log_.Fault(read.Error().Text());
  const bool untrusted = !read;
  Config_ = read ? std::move(read).Value() : TOutletConfig{};
  if (auto applied = ApplyCommandLine(Config_, Options_); !applied) {
    Log_.Fault(applied.Error().Text());
    if (!applied.Error().Untrusted) return platform::kExitUsage;
    Config_ = TOutletConfig{};
  }
  if (untrusted) Config_ = TOutletConfig{};
  // A folder whose calls come from elsewhere: a service would only take a port that is not
  // this folder's, or that another folder's service holds.
  if (Config_.Unit == TUnitKind::None) {
    Log_.Fault(
        std::string("kalmir.conf: unit = none: no unit is attached to this folder") +
        (Options_.Device.empty() ? "" : ", so --port " + Options_.Device + " is not opened") +
        "; its calls come from elsewhere (kalmir collect keeps a collector's lines); run "
        "kalmir serve in the folder of a unit, or set unit = serial");
    return platform::kExitConfig;
  }
  for (const std::string& warning : Config_.Warnings) Log_.Fault(warning);
  return 0;
}

bool TService::ReadSettings(bool atStart) {
  // Read only: the service never writes the settings, so a file it may not write will do.
  TSettingsRec read;
  const TSettingsRead outcome = ReadSettingsFile(Folder_.Settings, read);
  if (outcome.Code != platform::kIoOk) {
    char cwd[4096];
    const std::string where = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
    const bool missing = !outcome.Opened && (outcome.Code == platform::kIoFileNotFound ||
                                             outcome.Code == platform::kIoPathNotFound);
    const std::string why = outcome.Opened ? "it is shorter than one settings record"
                                           : platform::IoErrorText(outcome.Code);
    Log_.Fault("cannot read " + std::string(kSettingsFileName) + " in " + where + ": " + why +
               (atStart ? (missing ? "; make the folder with kalmir setup " + where : "")
                        : "; the settings stay as they were"));
    return false;
  }
  Settings = read;
  NameBook(Folder_, Settings);
  return true;
}

bool TService::InstallSignals() {
  // SIGHUP sent by someone reloads; the end signals are asked for and answered in order. A
  // crash still removes the port's lock file, even from an overflowing stack.
  platform::CatchReloadSignal();
  const int wake = platform::EndWakeFd();
  if (wake < 0) {
    Log_.Fault("cannot make the signal pipe: " + ErrnoText(errno));
    return false;
  }
  // A closed viewer or client is an error return, not the end; so is a file grown too large.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Emptied at each wake, as a reload leaves the pipe readable; an end stays told by EndSignal.
  Loop_.Watch(wake, POLLIN, [wake](short) {
    char buf[64];
    while (read(wake, buf, sizeof buf) > 0) {
    }
  });
  return true;
}

std::string TService::DeviceName() const {
  if (!Ports_.DevicePath().empty()) return Ports_.DevicePath();
  if (!Ports_.Problem().Device.empty()) return Ports_.Problem().Device;
  return Options_.Device;
}

void TService::OpenPort() {
  InitPort(Settings.PortIndex);
  if (PortBase == 0) {
    Log_.Fault("the settings name no serial port (port index " +
               std::to_string(Settings.PortIndex) + "); choose COM1 to COM4 in the settings");
    PortOpen_ = false;
    return;
  }
  // A byte the unit sent before we listened would otherwise read as an announcement.
  if (PortPresent() && (LineStatus() & kLineReceived)) ReadData();
  CheckPort();
}

// Brings what is logged and watched in step with the line: open, lost, or not to be had.
void TService::CheckPort() {
  // Once the service is ending, nothing is told and nothing tried again.
  if (Stopping()) return;
  const bool open = PortPresent();
  if (open && !PortOpen_) {
    Loop_.Cancel(RetryTimer_);
    RetryTimer_ = 0;
    RetryPause_ = kFirstRetry;
    ProblemLogged_.clear();
    Log_.Info((PortEverOpen_ ? "port " + DeviceName() + " back"
                             : "listening to the unit on " + DeviceName()));
    PortEverOpen_ = true;
    CatchUpDue_ = true;
  } else if (!open && PortOpen_) {
    PortLost();
  } else if (!open && !RetryTimer_ && PortBase != 0) {
    const platform::TPortProblem problem = Ports_.Problem();
    const std::string line = problem ? platform::PortProblemLine(problem) : "no serial port";
    // After a loss, "gone" says all while the device is away. A device back that cannot be
    // had (no permission, busy, no serial device) is told, once for as long as its reason
    // holds, as at start: the retries alone would never say why the port stays closed.
    const bool away = !problem || problem.Kind == platform::TPortProblemKind::NoDevice;
    if (!(ProblemLogged_ == kLostLogged && away) && line != ProblemLogged_) {
      Log_.Fault("port: " + line + "; waiting for it");
      ProblemLogged_ = line;
    }
    ScheduleRetry();
  }
  PortOpen_ = open;
  const int fd = Ports_.WakeFd();
  if (fd != WatchedFd_) {
    if (PortWatch_) Loop_.Unwatch(PortWatch_);
    PortWatch_ = fd >= 0 ? Loop_.Watch(fd, POLLIN, [this](short) { OnPortReadable(); }) : 0;
    WatchedFd_ = fd;
  }
}

void TService::PortLost() {
  ProblemLogged_ = kLostLogged;
  Log_.Fault("port " + DeviceName() + " gone, waiting for it");
  PortOpen_ = false;
  ScheduleRetry();
}

void TService::ScheduleRetry() {
  if (RetryTimer_ || Stopping()) return;
  Log_.Detail("port: next try in " + std::to_string(RetryPause_.count()) + " ms");
  RetryTimer_ = Loop_.After(RetryPause_, [this] {
    RetryTimer_ = 0;
    RetryPause_ = std::min<std::chrono::milliseconds>(RetryPause_ * 2, kLongestRetry);
    InitPort(Settings.PortIndex);
    CheckPort();
  });
}

void TService::OnPortReadable() {
  // Every byte waiting is looked at; only the announcement starts a download.
  while (!Stopping() && PortPresent() && (LineStatus() & kLineReceived)) {
    const uint8_t byte = ReadData();
    if (byte == kUnitAnnounce) {
      // Viewers that asked meanwhile are answered by this fetch.
      const TFetchResult result = Fetch(TWhy::Announced, "the unit announced a call");
      if (Listener_) Listener_->Fetched(result);
    } else {
      char text[48];
      std::snprintf(text, sizeof text, "unit: byte 0x%02X dropped", byte);
      Log_.Detail(text);
    }
  }
  CheckPort();
}

void TService::CatchUpIfDue() {
  if (!CatchUpDue_ || Stopping() || !PortPresent()) return;
  CatchUpDue_ = false;
  const TFetchResult result =
      Fetch(TWhy::CatchUp, "catching up with the calls stored while nobody listened");
  if (Listener_) Listener_->Fetched(result);
}

TFetchResult TService::Fetch(TWhy kind, std::string_view why) {
  Log_.Detail(std::string("fetch: ") + std::string(why));
  if (!PortPresent()) {
    Log_.Detail("fetch: no port to fetch from");
    return Noted({});
  }
  if (kind == TWhy::CatchUp) CatchUpOwed_ = true;
  // A call is late when it was made while nobody listened. A catch-up brings only such calls;
  // while one is owed, so does a viewer's fetch, and an announcement's fetch brings its own
  // call (the newest) besides. With none owed the service was listening when every call a
  // fetch finds was made, so all of them are news.
  std::size_t live = TCallFeed::kAllLive;
  if (kind == TWhy::CatchUp) live = 0;
  if (CatchUpOwed_ && kind == TWhy::Announced) live = 1;
  if (CatchUpOwed_ && kind == TWhy::Asked) live = 0;
  Feed_.ExpectLive(live);
  const auto started = std::chrono::steady_clock::now();
  Port_.StartTrace(PortBase);
  const TDownloadOutcome outcome = Download(ImageBytes_, DownloadBusy_, Feed_);
  const TPortTrace trace = Port_.Trace();
  Port_.StartTrace(0);
  const auto took = std::chrono::steady_clock::now() - started;
  if (outcome == TDownloadOutcome::Interrupted) {
    // The image was dropped whole; the viewers that asked hear it as no answer.
    Log_.Info("fetch given up: stopping");
    return {outcome, 0};
  }
  if (Log_.Verbose()) {
    auto ms = [](auto d) {
      return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::string detail = "fetch: " + std::to_string(trace.Requests) + " requests, " +
                         std::to_string(trace.Noise) + " other bytes, ";
    detail += trace.Acknowledged ? "acknowledged after " + ms(trace.UntilAcknowledged) + " ms, "
                                 : "no acknowledgement, ";
    detail += std::to_string(trace.ImageBytes) + " image bytes, " + ms(took) + " ms in all";
    if (ImageBytes_.Count() == kImageSize) {
      uint32_t sum = 0;
      for (int i = 0; i < kImageCheckByte; ++i) sum += ImageByte(ImageBytes_, i);
      char text[64];
      std::snprintf(text, sizeof text, "; sum 0x%02X, check byte 0x%02X", sum & 0xFF,
                    ImageByte(ImageBytes_, kImageCheckByte));
      detail += text;
    }
    Log_.Detail(detail);
  }
  TFetchResult result{outcome, 0};
  switch (outcome) {
    case TDownloadOutcome::Decoded:
      if (UnitSilent_) Log_.Info("unit answering again on " + DeviceName());
      UnitSilent_ = false;
      if (SumFailures_ > 1) {
        Log_.Info("unit on " + DeviceName() + " sent its memory whole again after " +
                  std::to_string(SumFailures_) + " fetches with a wrong check byte");
      } else if (SumFailures_ == 1) {
        Log_.Info("unit on " + DeviceName() + " sent its memory whole again");
      }
      SumFailures_ = 0;
      result.NewCalls = static_cast<int>(Feed_.Last().Calls.size());
      if (!Feed_.Last().Failed()) CatchUpOwed_ = false;
      if (result.NewCalls == 0) Log_.Detail("fetch: no new calls");
      break;
    case TDownloadOutcome::SumFailed:
      // A noisy line fails image after image: one line for the run, its count at its end.
      if (SumFailures_++ == 0) {
        Log_.Fault("unit on " + DeviceName() +
                   " sent its memory with a wrong check byte; nothing taken, fetched again at "
                   "the next call");
      } else {
        Log_.Detail("fetch: wrong check byte again (" + std::to_string(SumFailures_) +
                    " in a row)");
      }
      break;
    case TDownloadOutcome::LinkFailed:
      if (!PortPresent()) break;  // the line went away meanwhile: CheckPort tells
      if (!UnitSilent_) Log_.Fault("unit not answering on " + DeviceName());
      UnitSilent_ = true;
      break;
    case TDownloadOutcome::Interrupted:  // told above
      break;
  }
  CheckPort();
  return Noted(result);
}

std::unique_ptr<TWebPage> TService::MakePage() {
  TSiteHost host;
  host.Version = platform::kVersion;
  host.CallLogPath = Folder_.CallLog;
  host.Book = [this] { return TBookFileName(Folder_.Book); };
  host.NameFor = [this](std::string_view number) { return Names_.CommentFor(number); };
  host.Line = [this] { return Config_.Line; };
  host.Status = [this] {
    const TServiceStatus status = Status();
    TSiteStatus site;
    site.Owner = "kalmir serve";
    site.Version = platform::kVersion;
    site.Device = status.Device;
    site.PortOpen = status.PortOpen;
    if (!PortOpen_ && !ProblemLogged_.empty() && ProblemLogged_ != kLostLogged)
      site.PortReasons.push_back(ProblemLogged_);
    if (!PortOpen_ && ProblemLogged_ == kLostLogged)
      site.PortReasons.push_back("the line went away");
    site.Since = status.Since;
    site.FetchAt = status.FetchAt;
    if (status.FetchAt) site.FetchResult = DownloadOutcomeWord(status.Fetch.Outcome);
    site.FetchNewCalls = status.Fetch.NewCalls;
    site.Line = status.Line;
    if (!status.Ncid.empty())
      site.Outlets.push_back({"ncid", status.Ncid,
                              status.NcidListening
                                  ? "listening, " + std::to_string(status.NcidClients) + " clients"
                                  : "not listening"});
    if (!status.Mqtt.empty())
      site.Outlets.push_back({"mqtt", status.Mqtt,
                              std::string(status.MqttConnected ? "connected" : "not connected") +
                                  ", " + std::to_string(status.MqttQueued) + " queued"});
    if (!status.Hook.empty()) site.Outlets.push_back({"hook", status.Hook, "on each call"});
    if (Page_) site.Outlets.push_back(Page_->Outlet());
    return site;
  };
  host.Fetch = [this](std::function<void(TSiteFetch)> done) {
    const TFetchResult result = Fetch(TWhy::Asked, "the web page asked");
    if (Listener_) Listener_->Fetched(result);
    TSiteFetch fetch;
    fetch.Ran = FetchAt_ != 0 && PortPresent() && result.Outcome != TDownloadOutcome::Interrupted;
    if (result.Outcome != TDownloadOutcome::Interrupted)
      fetch.Result = DownloadOutcomeWord(result.Outcome);
    fetch.NewCalls = result.NewCalls;
    done(fetch);
  };
  return std::make_unique<TWebPage>(Loop_, std::move(host),
                                    [this](std::string_view line) { Log_.Info(line); });
}

TFetchResult TService::Noted(TFetchResult result) {
  FetchAt_ = std::time(nullptr);
  LastFetch_ = result;
  return result;
}

TServiceStatus TService::Status() const {
  TServiceStatus status;
  status.Device = DeviceName();
  status.PortOpen = PortOpen_;
  status.Since = Started_;
  status.FetchAt = FetchAt_;
  status.Fetch = LastFetch_;
  status.Line = Config_.Line;
  TOutlets* outlets = Outlets_ ? Outlets_->Outlets() : nullptr;
  if (Config_.Ncid) {
    status.Ncid = Config_.Ncid->Text();
    if (TNcidServer* ncid = outlets ? outlets->Ncid() : nullptr; ncid && ncid->Port() != 0) {
      TListenAddress bound = *Config_.Ncid;
      bound.Port = ncid->Port();
      status.Ncid = bound.Text();
      status.NcidListening = true;
      status.NcidClients = ncid->ClientCount();
    }
  }
  if (Config_.Mqtt) {
    status.Mqtt = Config_.Mqtt->Text();
    if (TMqttPublisher* mqtt = outlets ? outlets->Mqtt() : nullptr) {
      status.MqttConnected = mqtt->Connected();
      status.MqttQueued = mqtt->Queued();
    }
  }
  status.Hook = Config_.OnCall;
  return status;
}

void TService::Reload() {
  Log_.Info("SIGHUP: reading the settings and the phone book again");
  const TSettingsRec before = Settings;
  if (ReadSettings(false)) {
    if (Settings.PortIndex != before.PortIndex && Options_.Device.empty()) {
      PortOpen_ = false;
      PortEverOpen_ = false;
      Loop_.Cancel(RetryTimer_);
      RetryTimer_ = 0;
      RetryPause_ = kFirstRetry;
      ProblemLogged_.clear();
      OpenPort();
    }
  }
  Names_.Reload(Folder_.Book);
  ReloadConfig();
}

// kalmir.conf read again with the command line over it, as at start. Only the outlets whose
// settings changed restart (outlets.h). A file that cannot be taken now, bad or no longer
// trusted, changes nothing; but a hook program kept from before is judged again, so one that
// someone else can now change never runs.
void TService::ReloadConfig() {
  TConfigRead read = ReadDataFolderConfig();
  TOutletConfig next = read ? std::move(read).Value() : TOutletConfig{};
  text::TStatusOf<TConfigError> taken =
      read ? ApplyCommandLine(next, Options_) : std::move(read).Error();
  if (!taken) {
    Log_.Fault(taken.Error().TextOnReload());
    const text::TStatus trusted = TrustedOnCall(Config_);
    if (trusted) return;
    Log_.Fault(trusted.Error().Message + "; the hook is off");
    next = Config_;
    next.OnCall.clear();
  } else {
    for (const std::string& warning : next.Warnings) Log_.Fault(warning);
    if (next.Unit == TUnitKind::None && Config_.Unit != TUnitKind::None)
      Log_.Fault(
          "kalmir.conf: unit = none: the service runs on with its port until it is "
          "stopped, and then will not start in this folder again");
  }
  Log_.Info("kalmir.conf read again: " + CompareOutletConfigs(Config_, next).Text());
  if (Page_) {
    if (auto applied = Page_->Apply(next); !applied)
      Log_.Fault(applied.Error().Message + "; the web page is off");
  }
  if (Outlets_) {
    if (auto applied = Outlets_->Apply(next); !applied) Log_.Fault(applied.Error().Message);
    if (TNcidServer* ncid = Outlets_->Outlets() ? Outlets_->Outlets()->Ncid() : nullptr)
      ncid->SetLogEachClient(Log_.Verbose());
  }
  Config_ = std::move(next);
}

int TService::Run() {
  if (const int code = ReadConfig()) return code;
  if (!ReadSettings(true)) return platform::kExitFileMissing;
  if (!OpenCallLog(Folder_.CallLog)) {
    Log_.Fault("cannot open " + std::string(kCallLogFileName) +
               " in the data folder: " + ErrnoText(errno) + "; make the folder with kalmir setup");
    return platform::kExitFileMissing;
  }
  if (!InstallSignals()) return platform::kExitFileMissing;

  Listener_ = std::make_unique<TServiceListener>(
      Loop_, platform::kVersion, [this] { return DeviceName(); },
      [this] { return Fetch(TWhy::Asked, "a viewer asked"); },
      [this](std::string_view line) { Log_.Fault(line); });
  Started_ = std::time(nullptr);
  Listener_->SetStatus([this] { return Status(); });
  if (auto started = Listener_->Start(); !started) {
    const std::string& error = started.Error().Message;
    if (error.starts_with("another")) {
      Log_.Fault(error);
      return platform::kExitUnavailable;
    }
    // Without the socket the service still logs; viewers then do not find it.
    Log_.Fault(error + "; terminal programs here will not see the service");
  }

  char cwd[4096];
  Log_.Info("kalmir serve " + std::string(platform::kVersion) + " in " +
            (getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".")) + ", PID " +
            std::to_string(getpid()));
  Names_.Reload(Folder_.Book);

  Outlets_ = std::make_unique<TCallOutlets>(
      Loop_, Config_, platform::kVersion, Folder_.CallLog,
      [this](std::string_view number) { return Names_.CommentFor(number); },
      [this](std::string_view line) { Log_.Info(line); });
  if (TNcidServer* ncid = Outlets_->Outlets() ? Outlets_->Outlets()->Ncid() : nullptr)
    ncid->SetLogEachClient(Log_.Verbose());
  if (auto started = Outlets_->Start(); !started) Log_.Fault(started.Error().Message);
  Feed_.Listen(*Outlets_);
  // The page listens on an address of kalmir.conf (or the command line) like a key's value:
  // one that cannot be had is a bad configuration.
  Page_ = MakePage();
  if (auto started = Page_->Start(Config_); !started) {
    Log_.Fault("kalmir.conf: " + started.Error().Message);
    Feed_.Forget(*Outlets_);
    Outlets_->Stop(kOutletStopGrace);
    return platform::kExitConfig;
  }
  Feed_.Listen(*Page_);

  // Whatever the settings say about fetching at start (the terminal program's choice), the
  // service catches up at once with what the unit stored while nobody listened.
  SetPortIO(&Port_);
  OpenPort();
  CatchUpIfDue();

  while (!Stopping()) {
    Loop_.RunOnce(-1);
    if (platform::TakeReloadRequest()) Reload();
    if (!Stopping()) CheckPort();
    CatchUpIfDue();
  }
  // Only the kernel's SIGHUP ends the service; one sent by someone is a reload.
  if (platform::EndSignal() == SIGHUP) Log_.Info("SIGHUP from the kernel: the terminal is gone");
  Shutdown();
  return platform::kExitNormal;
}

void TService::Shutdown() {
  Log_.Info("stopping");
  Loop_.Cancel(RetryTimer_);
  if (Page_) Feed_.Forget(*Page_);
  Page_.reset();
  Feed_.Forget(*Outlets_);
  Outlets_->Stop(kOutletStopGrace);
  Outlets_.reset();
  Listener_.reset();
  if (PortWatch_) Loop_.Unwatch(PortWatch_);
  SetPortIO(nullptr);
  InitPort(-1);
  CallLogFile.Close();
  Log_.Info("stopped");
}

}  // namespace

int RunService(const TServiceOptions& options) {
  TService service(options);
  return service.Run();
}

}  // namespace kalmir
