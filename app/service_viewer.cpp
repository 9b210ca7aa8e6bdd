#include "app/service_viewer.h"

#include <chrono>
#include <string>

#include "models/calllog/call_log_file.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/geometry.h"
#include "views/calllog/call_log_window_sink.h"
#include "views/unitlink/download_report.h"

namespace kalmir {

TServiceViewer::TServiceViewer(TServiceInfo service) : Service_(std::move(service)) {}

void TServiceViewer::Announce() const {
  const std::string device = Service_.Device.empty() ? "?" : Service_.Device;
  const std::string text =
      "Звонки записывает служба kalmir serve\r"
      "(PID " +
      std::to_string(Service_.Pid) + ", порт " + device +
      ").\r"
      "Программа показывает её журнал;\r"
      "F4 просит службу опросить АОН.";
  tv::MessageBoxRect(tv::TRect(4, 6, 76, 16), tv::Cp866FromUtf8(text),
                     tv::mfInformation | tv::mfOKButton);
}

bool TServiceViewer::FetchNow() {
  const std::optional<TFetchResult> result = AskServiceToFetch();
  // A service that is gone or does not answer is a unit that cannot be reached.
  const TDownloadOutcome outcome = result ? result->Outcome : TDownloadOutcome::LinkFailed;
  if (outcome == TDownloadOutcome::Decoded) {
    // As after a download of our own, whether or not anything was new.
    ShowCallLogEnd();
    Known_ = CallLogFile.IsOpen() ? CallLogFile.RecordCount() : -1;
  }
  return ReportDownload(outcome);
}

void TServiceViewer::Watch(platform::TEventLoop& loop) {
  StopWatching();
  if (!CallLogFile.IsOpen()) return;
  Loop_ = &loop;
  Watch_ = std::make_unique<platform::TFileWatch>(std::string(kCallLogFileName));
  Known_ = CallLogFile.RecordCount();
  if (Watch_->Fd() >= 0)
    WatchHandle_ = loop.Watch(Watch_->Fd(), POLLIN, [this](short) { OnWake(); });
  else
    LookAgainLater();
}

void TServiceViewer::StopWatching() {
  if (Loop_) {
    if (WatchHandle_) Loop_->Unwatch(WatchHandle_);
    Loop_->Cancel(LookTimer_);
  }
  WatchHandle_ = 0;
  LookTimer_ = 0;
  Loop_ = nullptr;
  Watch_.reset();
}

void TServiceViewer::LookAgainLater() {
  LookTimer_ = Loop_->After(std::chrono::seconds(1), [this] {
    LookTimer_ = 0;
    OnWake();
    LookAgainLater();
  });
}

void TServiceViewer::OnWake() {
  if (Watch_) Watch_->TakeChanges();
  if (!CallLogFile.IsOpen()) return;
  const TCallRecNo count = CallLogFile.RecordCount();
  if (count == Known_) return;
  Known_ = count;
  ShowCallLogEnd();
}

std::unique_ptr<TServiceViewer> FindServiceViewer() {
  std::optional<TServiceInfo> service = FindService();
  if (!service) return nullptr;
  return std::make_unique<TServiceViewer>(std::move(*service));
}

}  // namespace kalmir
