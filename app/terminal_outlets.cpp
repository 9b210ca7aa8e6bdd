#include "app/terminal_outlets.h"

#include <chrono>
#include <string>
#include <utility>

#include "models/unitlink/port_timer.h"
#include "platform/runtime/build_info.h"
#include "text/cp866.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"

namespace kalmir {

namespace {

// Room for a full path and the line's key and problem in a few lines.
constexpr int kBoxWidth = 72;

bool TurnsAnythingOn(const TOutletConfig& config) {
  return config.Ncid || config.Mqtt || !config.OnCall.empty();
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
}

void TTerminalOutlets::DownloadEnded(const TCallBatch& batch) {
  if (Outlets_) Outlets_->DownloadEnded(batch);
}

void TTerminalOutlets::Stop() {
  Pending_.reset();
  if (!Outlets_) return;
  Outlets_->Stop(kOutletStopGrace);
  Outlets_.reset();
}

}  // namespace kalmir
