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
// Wake-ups: WakeFd polls readable when the call log file changed; whoever sleeps (the screen's
// wait, or an event loop hosting it) wakes on it and calls OnWake, which costs nothing when
// nothing changed, so it may also be called on every idle pass.
#pragma once

#include <memory>

#include "models/calllog/call_record.h"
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

  int WakeFd() const { return Watch_ ? Watch_->Fd() : -1; }
  void OnWake();

 private:
  TServiceInfo Service_;
  std::unique_ptr<platform::TFileWatch> Watch_;
  TCallRecNo Known_ = -1;
};

// The service of the current folder when one runs there (a stale socket is removed on the way).
std::unique_ptr<TServiceViewer> FindServiceViewer();

}  // namespace kalmir
