#include "app/log_viewer.h"

#include <chrono>

#include "models/calllog/call_log_file.h"
#include "views/calllog/call_log_listeners.h"

namespace kalmir {

TLogViewer::~TLogViewer() { TLogViewer::StopWatching(); }

void TLogViewer::Watch(platform::TEventLoop& loop, const std::string& log) {
  // Its own part only: a kind's Watch has begun its own watches before it calls this.
  TLogViewer::StopWatching();
  Loop_ = &loop;
  if (!CallLogFile.IsOpen()) return;
  Watch_ = std::make_unique<platform::TFileWatch>(log);
  Known_ = CallLogFile.RecordCount();
  if (Watch_->Fd() >= 0)
    WatchHandle_ = loop.Watch(Watch_->Fd(), POLLIN, [this](short) { OnWake(); });
  else
    LookAgainLater();
}

void TLogViewer::StopWatching() {
  if (Loop_) {
    if (WatchHandle_) Loop_->Unwatch(WatchHandle_);
    Loop_->Cancel(LookTimer_);
  }
  WatchHandle_ = 0;
  LookTimer_ = 0;
  Loop_ = nullptr;
  Watch_.reset();
}

void TLogViewer::TakeLogAsSeen() { Known_ = CallLogFile.IsOpen() ? CallLogFile.RecordCount() : -1; }

void TLogViewer::LookAgainLater() {
  LookTimer_ = Loop_->After(std::chrono::seconds(1), [this] {
    LookTimer_ = 0;
    OnWake();
    LookAgainLater();
  });
}

void TLogViewer::OnWake() {
  if (Watch_) Watch_->TakeChanges();
  if (!CallLogFile.IsOpen()) return;
  const TCallRecNo count = CallLogFile.RecordCount();
  if (count == Known_) return;
  Known_ = count;
  ShowCallLogEnd();
}

}  // namespace kalmir
