// TBookFollower: the running program follows the phone book file when another program (a
// second copy of this one, the import, an editor) writes it. The file's name is watched on
// the program's event loop (platform/files/name_watch.h: its folder, so a file replaced by rename
// is followed too), so a change wakes the program at once and an idle program stays asleep;
// where there is no inotify the file is not followed, and the save still finds a change.
//
// A change is taken in the idle pass, once no dialog or message box is up (a record dialog
// edits the entry under the cursor, which must not move meanwhile): FollowBookFile of
// book_load_save.h reads the file into the window when the phone book holds no unsaved
// edits. With unsaved edits the user is told once, and the next save merges: the merge takes
// the file as it stands at that moment, and nothing moves under the user's hands before they
// choose to write. Told again only after the book and its file have met again (a save, or
// the file read back).
#pragma once

#include <memory>

#include "models/phonebook/book_file.h"
#include "platform/files/name_watch.h"
#include "platform/process/event_loop.h"

namespace kalmir {

class TBookFollower {
 public:
  // Watches file, named by then, on loop and follows it; StopWatching before loop or file
  // goes.
  void Watch(platform::TEventLoop& loop, TBookFile& file);
  void StopWatching();
  ~TBookFollower() { StopWatching(); }

  // The idle pass: takes a change that came, unless a dialog is up.
  void Idle();

  // A change waits to be taken.
  bool Pending() const { return Pending_; }

 private:
  std::unique_ptr<platform::TNameWatch> Watch_;
  TBookFile* File_ = nullptr;
  platform::TEventLoop* Loop_ = nullptr;
  platform::TEventLoop::THandle Handle_ = 0;
  bool Pending_ = false;
  bool Told_ = false;
};

}  // namespace kalmir
