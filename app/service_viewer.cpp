#include "app/service_viewer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "models/calllog/call_log_file.h"
#include "text/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/geometry.h"
#include "views/calllog/call_log_listeners.h"
#include "views/unitlink/download_report.h"

namespace kalmir {

TServiceViewer::TServiceViewer(TServiceInfo service) : Service_(std::move(service)) {
  FollowProcess();
}

TServiceViewer::~TServiceViewer() {
  StopWatching();
  ForgetProcess();
}

void TServiceViewer::FollowProcess() {
  ForgetProcess();
  // The PID came from the socket a moment ago; for it to name another process by now, the
  // service would have had to end and the PID be given again in between.
#ifdef SYS_pidfd_open
  if (Service_.Pid > 0) ProcessFd_ = static_cast<int>(syscall(SYS_pidfd_open, Service_.Pid, 0));
#endif
  if (ProcessFd_ < 0) ProcessFd_ = -1;
  if (Loop_ && ProcessFd_ >= 0)
    ProcessWatch_ = Loop_->Watch(ProcessFd_, POLLIN, [this](short) { OnProcessEnded(); });
}

void TServiceViewer::ForgetProcess() {
  if (Loop_ && ProcessWatch_) Loop_->Unwatch(ProcessWatch_);
  ProcessWatch_ = 0;
  if (ProcessFd_ >= 0) close(ProcessFd_);
  ProcessFd_ = -1;
}

void TServiceViewer::OnProcessEnded() {
  ForgetProcess();
  // A restart: the new service is there before the grace is over, and nothing needs saying.
  GraceTimer_ = Loop_->After(kRestartGrace, [this] {
    GraceTimer_ = 0;
    // F4 may have found the end first, and told it.
    if (Stopped_ || TakeUpNewService()) return;
    Stopped_ = true;
    StopUntold_ = true;
  });
}

bool TServiceViewer::TakeUpNewService() {
  std::optional<TServiceInfo> service =
      FindService(std::string(kServiceSocketName), std::chrono::seconds(1));
  if (!service) return false;
  Service_ = std::move(*service);
  Stopped_ = false;
  StopUntold_ = false;
  FollowProcess();
  return true;
}

void TServiceViewer::TellIfStopped() {
  if (!StopUntold_) return;
  StopUntold_ = false;
  ShowStopped();
}

void TServiceViewer::ShowStopped() const {
  const std::string text = "Служба kalmir serve (PID " + std::to_string(Service_.Pid) +
                           ")\r"
                           "остановлена: звонки больше не записываются.\r"
                           "Порт АОНа свободен. Выйдите из программы\r"
                           "и запустите её снова: она возьмёт порт сама.";
  tv::MessageBoxRect(tv::TRect(4, 6, 76, 16), text::Cp866FromUtf8(text),
                     tv::mfWarning | tv::mfOKButton);
}

void TServiceViewer::Announce() const {
  const std::string device = Service_.Device.empty() ? "?" : Service_.Device;
  const std::string text =
      "Звонки записывает служба kalmir serve\r"
      "(PID " +
      std::to_string(Service_.Pid) + ", порт " + device +
      ").\r"
      "Программа показывает её журнал;\r"
      "F4 просит службу опросить АОН.";
  tv::MessageBoxRect(tv::TRect(4, 6, 76, 16), text::Cp866FromUtf8(text),
                     tv::mfInformation | tv::mfOKButton);
}

bool TServiceViewer::FetchNow() {
  std::optional<TFetchResult> result;
  if (!Stopped_ || TakeUpNewService()) result = AskServiceToFetch();
  // No answer, and nobody listening any more: the service ended before its end was seen.
  if (!result && !Stopped_ && !TakeUpNewService()) Stopped_ = true;
  if (Stopped_) {
    StopUntold_ = false;
    ShowStopped();
    return false;
  }
  // A service that is gone or does not answer is a unit that cannot be reached.
  const TDownloadOutcome outcome = result ? result->Outcome : TDownloadOutcome::LinkFailed;
  if (outcome == TDownloadOutcome::Decoded) {
    // As after a download of our own, whether or not anything was new.
    ShowCallLogEnd();
    TakeLogAsSeen();
  }
  return ReportDownload(outcome);
}

void TServiceViewer::Watch(platform::TEventLoop& loop, const std::string& log) {
  StopWatching();
  Loop_ = &loop;
  if (ProcessFd_ >= 0)
    ProcessWatch_ = loop.Watch(ProcessFd_, POLLIN, [this](short) { OnProcessEnded(); });
  TLogViewer::Watch(loop, log);
}

void TServiceViewer::StopWatching() {
  TLogViewer::StopWatching();
  if (Loop_) {
    if (ProcessWatch_) Loop_->Unwatch(ProcessWatch_);
    Loop_->Cancel(GraceTimer_);
  }
  ProcessWatch_ = 0;
  GraceTimer_ = 0;
  Loop_ = nullptr;
}

std::unique_ptr<TServiceViewer> FindServiceViewer() {
  std::optional<TServiceInfo> service = FindService();
  if (!service) return nullptr;
  return std::make_unique<TServiceViewer>(std::move(*service));
}

}  // namespace kalmir
