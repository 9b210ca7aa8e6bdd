// The terminal program beside a running service (kalmir serve in the same data folder): it
// leaves the unit's port to the service and shows what the service logs.
//
//   - at start the user is told once that the service keeps the log, with its PID and device;
//   - F4 asks the service to fetch (service/service_socket.h); a failure shows the download's
//     own message, as if this program had fetched;
//   - when the service appends to KALMIR.OPS, the call log window goes to the new end of the
//     log, as after a download of its own.
// The port is never set up meanwhile, so the idle pass reads nothing from it, and the settings
// dialog's OK saves the settings without touching the port.
//
// Wake-ups: the inotify descriptor of the call log file is watched on the program's event loop,
// which the screen's wait hosts, so a change wakes the program at once and no key is needed.
// Where the file system has no inotify, the file is looked at once a second instead.
#pragma once

#include <memory>

#include "models/calllog/call_record.h"
#include "platform/event_loop.h"
#include "platform/file_watch.h"
#include "service/service_socket.h"

namespace kalmir {

class TServiceViewer {
 public:
  explicit TServiceViewer(TServiceInfo service);

  const TServiceInfo& Service() const { return Service_; }

  // The message box that says the service keeps the log.
  void Announce() const;
  // Asks the service to fetch now; the download's message on failure. True when decoded.
  bool FetchNow();

  // Watches the call log file, open by then, on loop; StopWatching before loop goes.
  void Watch(platform::TEventLoop& loop);
  void StopWatching();

 private:
  // Brings the window to the new end when the log grew; costs nothing when it did not.
  void OnWake();
  void LookAgainLater();

  TServiceInfo Service_;
  std::unique_ptr<platform::TFileWatch> Watch_;
  platform::TEventLoop* Loop_ = nullptr;
  platform::TEventLoop::THandle WatchHandle_ = 0;
  platform::TEventLoop::THandle LookTimer_ = 0;
  TCallRecNo Known_ = -1;
};

// The service of the current folder when one runs there (a stale socket is removed on the way).
std::unique_ptr<TServiceViewer> FindServiceViewer();

}  // namespace kalmir
