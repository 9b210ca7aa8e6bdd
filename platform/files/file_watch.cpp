/*
 * Wraps one inotify descriptor for one file; a failed set-up leaves it at -1, which the destructor
 * and TakeChanges check before using it.
 */
#include "platform/files/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

TFileWatch::TFileWatch(const std::string& path) {
  Fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Fd_ < 0) return;
  if (inotify_add_watch(Fd_, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
    close(Fd_);
    Fd_ = -1;
  }
}

TFileWatch::~TFileWatch() {
  if (Fd_ >= 0) close(Fd_);
}

bool TFileWatch::TakeChanges() {
  if (Fd_ < 0) return false;
  bool changed = false;
  // The events are drained without being parsed: their arrival is the answer.
  alignas(inotify_event) char buf[4096];
  while (read(Fd_, buf, sizeof buf) > 0) changed = true;
  return changed;
}

}  // namespace platform
