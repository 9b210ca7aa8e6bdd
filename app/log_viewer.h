// The terminal program in a folder whose call log another process writes: beside the service
// that owns the unit's port (app/service_viewer.h), or in a folder with no unit at all, whose
// calls a collector appends (app/unitless_viewer.h). The program never sets a port up then,
// starts no outlets, and only views; what each kind says at start and on F4 is its own.
//
// Both follow the log the same way: when the file grows, the call log window goes to the new
// end of the log, as after a download of its own. The inotify descriptor of the file is
// watched on the program's event loop, which the screen's wait hosts, so a change wakes the
// program at once and no key is needed. Where the file system has no inotify, the file is
// looked at once a second instead.
#pragma once

#include <memory>
#include <string>

#include "models/calllog/call_record.h"
#include "platform/files/file_watch.h"
#include "platform/process/event_loop.h"

namespace kalmir {

class TLogViewer {
 public:
  TLogViewer() = default;
  virtual ~TLogViewer();
  TLogViewer(const TLogViewer&) = delete;
  TLogViewer& operator=(const TLogViewer&) = delete;

  // The message box of the start, when the kind has one.
  virtual void Announce() const {}
  // F4 and the web page's fetch: true when the unit's memory was fetched and decoded; else
  // why not has been said in a box.
  virtual bool FetchNow() = 0;
  // For the idle pass: a notice the kind owes the user now, if any.
  virtual void TellIfStopped() {}

  // Watches the call log file at log, open by then as CallLogFile, on loop; StopWatching
  // before loop goes.
  virtual void Watch(platform::TEventLoop& loop, const std::string& log);
  virtual void StopWatching();

 protected:
  // The window has just been brought to the end: the log as it is now needs no wake-up.
  void TakeLogAsSeen();

 private:
  // Brings the window to the new end when the log grew; costs nothing when it did not.
  void OnWake();
  void LookAgainLater();

  std::unique_ptr<platform::TFileWatch> Watch_;
  platform::TEventLoop* Loop_ = nullptr;
  platform::TEventLoop::THandle WatchHandle_ = 0;
  platform::TEventLoop::THandle LookTimer_ = 0;
  TCallRecNo Known_ = -1;
};

}  // namespace kalmir
