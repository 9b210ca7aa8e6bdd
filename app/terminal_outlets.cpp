#include "app/terminal_outlets.h"

#include <chrono>
#include <string>
#include <utility>

#include "models/calllog/call_log_file.h"
#include "models/phonebook/book_file.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/port_timer.h"
#include "platform/runtime/build_info.h"
#include "platform/serial/pc_io.h"
#include "platform/serial/port_problem.h"
#include "text/cp866.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"

namespace kalmir {

namespace {

// Room for a full path and the line's key and problem in a few lines.
constexpr int kBoxWidth = 72;

bool TurnsAnythingOn(const TOutletConfig& config) {
  return config.Ncid || config.Mqtt || !config.OnCall.empty() || config.Http;
}

}  // namespace

TTerminalOutlets::TTerminalOutlets(platform::TEventLoop& loop, std::string callLog,
                                   TCommentLookup commentFor)
    : Loop_(loop), CallLog_(std::move(callLog)), CommentFor_(std::move(commentFor)) {
  TConfigRead read = ReadDataFolderConfig();
  if (!read) {
    tv::MessageBoxFit(kBoxWidth,
                      text::Cp866FromUtf8("Ошибка в kalmir.conf:\r" + read.Error().Text() +
                                          "\rЗвонки не передаются другим программам (NCID, "
                                          "MQTT, программа на звонок), пока файл не исправлен "
                                          "и программа не запущена снова."),
                      tv::mfError | tv::mfOKButton);
    return;
  }
  for (const std::string& warning : read->Warnings) Log_.Write(warning);
  if (TurnsAnythingOn(*read)) Pending_ = std::move(read).Value();
}

TTerminalOutlets::~TTerminalOutlets() { Stop(); }

void TTerminalOutlets::StartWhenPortHeld() {
  if (!Pending_ || !PortPresent()) return;
  const TOutletConfig config = std::move(*Pending_);
  Pending_.reset();
  Outlets_ =
      std::make_unique<TCallOutlets>(Loop_, config, platform::kVersion, CallLog_, CommentFor_,
                                     [this](std::string_view line) { Log_.Write(line); });
  if (auto started = Outlets_->Start(); !started) {
    const std::string& error = started.Error().Message;
    Log_.Write(error);
    tv::MessageBoxFit(
        kBoxWidth,
        text::Cp866FromUtf8(error + "\rКлиенты NCID не получат звонков в этом сеансе; MQTT "
                                    "и программа на звонок, если заданы, работают."),
        tv::mfError | tv::mfOKButton);
  }
  if (config.Http) StartPage(config);
}

void TTerminalOutlets::StartPage(const TOutletConfig& config) {
  TSiteHost host;
  host.Version = platform::kVersion;
  host.CallLogPath = CallLogPath_;
  host.Book = Book_;
  host.NameFor = CommentFor_;
  host.Line = [line = config.Line] { return line; };
  host.Status = [this, config] {
    TSiteStatus status;
    status.Owner = "kalmir";
    status.Version = platform::kVersion;
    status.PortOpen = PortPresent();
    if (platform::TPortIO* io = PortIO()) {
      const platform::TPortProblem problem = io->Problem();
      status.Device = problem.Device;
      if (!status.PortOpen && problem)
        status.PortReasons.push_back(platform::PortProblemLine(problem));
    }
    status.Line = config.Line;
    TOutlets* outlets = Outlets_ ? Outlets_->Outlets() : nullptr;
    if (config.Ncid) {
      TNcidServer* ncid = outlets ? outlets->Ncid() : nullptr;
      status.Outlets.push_back(
          {"ncid", config.Ncid->Text(),
           ncid && ncid->Port() != 0
               ? "listening, " + std::to_string(ncid->ClientCount()) + " clients"
               : "not listening"});
    }
    if (config.Mqtt) {
      TMqttPublisher* mqtt = outlets ? outlets->Mqtt() : nullptr;
      status.Outlets.push_back(
          {"mqtt", config.Mqtt->Text(), mqtt && mqtt->Connected() ? "connected" : "not connected"});
    }
    if (!config.OnCall.empty()) status.Outlets.push_back({"hook", config.OnCall, "on each call"});
    if (Page_) status.Outlets.push_back(Page_->Outlet());
    return status;
  };
  if (AskFetch_) {
    host.Fetch = [this](std::function<void(TSiteFetch)> done) {
      // The fetch runs as F4's does, from the program's own commands, with its boxes; the
      // page hears that it was asked for.
      if (AskFetch_) AskFetch_();
      done(TSiteFetch{true, "", 0});
    };
  }
  Page_ = std::make_unique<TWebPage>(Loop_, std::move(host),
                                     [this](std::string_view line) { Log_.Write(line); });
  if (auto started = Page_->Start(config); !started) {
    const std::string& error = started.Error().Message;
    Log_.Write(error);
    Page_.reset();
    tv::MessageBoxFit(kBoxWidth,
                      text::Cp866FromUtf8("Ошибка в kalmir.conf:\r" + error +
                                          "\rВеб-страница не работает в этом сеансе; остальные "
                                          "выходы работают."),
                      tv::mfError | tv::mfOKButton);
  }
}

void TTerminalOutlets::DownloadEnded(const TCallBatch& batch) {
  if (Outlets_) Outlets_->DownloadEnded(batch);
  if (Page_) Page_->DownloadEnded(batch);
}

void TTerminalOutlets::Stop() {
  Pending_.reset();
  Page_.reset();
  if (!Outlets_) return;
  Outlets_->Stop(kOutletStopGrace);
  Outlets_.reset();
}

}  // namespace kalmir
