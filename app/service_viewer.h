// The terminal program beside a running service (kalmir serve in the same data folder): it
// leaves the unit's port to the service and shows what the service logs.
//
//   - at start the user is told once that the service keeps the log, with its PID and device;
//   - F4 asks the service to fetch (service/service_socket.h); a failure shows the download's
//     own message, as if this program had fetched;
//   - when the service appends to KALMIR.OPS, the call log window follows it
//     (app/log_viewer.h).
//   - when the service ends, the user is told once that the calls are no longer logged and
//     that the program takes the port when started again; F4 then says the same. A service
//     back within kRestartGrace (a restart) is taken up without a word, and so is one that F4
//     finds running again.
// The port is never set up meanwhile, so the idle pass reads nothing from it, and the settings
// dialog's OK saves the settings without touching the port. The program does not take the
// port itself when the service ends: a service stopped for an upgrade or a restart comes back
// and must find its port free, and the program's start-up (outlets, port, first fetch) is
// the one place that sets a port up. Quitting and starting again is the user's choice.
//
// Wake-ups: the service's end is a process descriptor (pidfd) turning readable on the program's
// event loop, which also wakes for the call log; where the kernel has none, F4 is where the
// program learns it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/log_viewer.h"
#include "platform/process/event_loop.h"
#include "service/service_socket.h"

namespace kalmir {

// How long after the service's end a new one may take its place before the end is told.
inline constexpr std::chrono::seconds kRestartGrace{2};

class TServiceViewer : public TLogViewer {
 public:
  explicit TServiceViewer(TServiceInfo service);
  ~TServiceViewer() override;

  // The message box that says the service keeps the log.
  void Announce() const override;
  // Asks the service to fetch now; the download's message on failure, or the notice that the
  // service has stopped. True when decoded.
  bool FetchNow() override;
  // The notice that the service has stopped, when its end has just been learnt.
  void TellIfStopped() override;
  bool Stopped() const { return Stopped_; }

  // The log, and the service's process.
  void Watch(platform::TEventLoop& loop, const std::string& log) override;
  void StopWatching() override;

 private:
  // Follows Service_'s process, where the kernel gives a descriptor for it.
  void FollowProcess();
  void ForgetProcess();
  void OnProcessEnded();
  // A service running in the folder now becomes the one viewed; false when there is none.
  bool TakeUpNewService();
  void ShowStopped() const;

  TServiceInfo Service_;
  int ProcessFd_ = -1;
  platform::TEventLoop::THandle ProcessWatch_ = 0;
  platform::TEventLoop::THandle GraceTimer_ = 0;
  bool Stopped_ = false;
  bool StopUntold_ = false;
  platform::TEventLoop* Loop_ = nullptr;
};

// The service of the current folder when one runs there (a stale socket is removed on the way).
std::unique_ptr<TServiceViewer> FindServiceViewer();

}  // namespace kalmir
