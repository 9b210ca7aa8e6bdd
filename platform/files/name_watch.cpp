/*
 * Watches folders for a name, and the file itself, through one inotify descriptor. The constructor
 * needs the name's folder, adds the folder of a link's end when it can, then arms the file watch.
 * TakeChanges filters the queued events and re-arms the file watch after a change.
 */
#include "platform/files/name_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "platform/files/file_write.h"

namespace platform {

TNameWatch::TNameWatch(const std::string& path) : Path_(path) {
  Fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Fd_ < 0) return;
  if (!WatchFolderFor(path)) {
    close(Fd_);
    Fd_ = -1;
    return;
  }
  std::string end;
  if (ReplacedFileOf(path, end) == 0 && end != path) WatchFolderFor(end);
  ArmFile();
}

bool TNameWatch::WatchFolderFor(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  // A folder already watched gives the same number again, so a link and its end in one folder make
  // two entries with one wd.
  const int wd =
      inotify_add_watch(Fd_, FolderOf(path).c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
  if (wd < 0) return false;
  Folders_.emplace_back(wd, std::move(name));
  return true;
}

TNameWatch::~TNameWatch() {
  if (Fd_ >= 0) close(Fd_);
}

void TNameWatch::ArmFile() {
  // The same file keeps its watch; a new one under the name takes the place of the old.
  const int wd = inotify_add_watch(Fd_, Path_.c_str(), IN_CLOSE_WRITE);
  if (FileWd_ >= 0 && wd != FileWd_) inotify_rm_watch(Fd_, FileWd_);
  FileWd_ = wd;
}

bool TNameWatch::TakeChanges() {
  if (Fd_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buf[4096];
  ssize_t got;
  while ((got = read(Fd_, buf, sizeof buf)) > 0) {
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buf + at, sizeof event);
      const char* name = buf + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      // The kernel queues this when a watch is gone, as after the last name of a watched file
      // goes; it is no write.
      if (event.mask & IN_IGNORED) continue;
      bool folder = false, named = false;
      for (const auto& [wd, watched] : Folders_)
        if (event.wd == wd) {
          folder = true;
          named = named || (event.len > 0 && watched == name);
        }
      // An event of no watched folder comes from the file's own watch and needs no name to count.
      if (!folder || named) changed = true;
    }
  }
  if (changed) ArmFile();
  return changed;
}

}  // namespace platform
