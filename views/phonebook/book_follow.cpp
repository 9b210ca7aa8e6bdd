#include "views/phonebook/book_follow.h"

#include "models/phonebook/book_file.h"
#include "tv/core/group.h"
#include "tv/core/program.h"
#include "views/phonebook/book_load_save.h"

namespace kalmir {

namespace {

// A modal view (a dialog, a message box) stands in the chain of selected views.
bool DialogUp() {
  for (tv::TView* v = tv::Application; v;) {
    if (v != tv::Application && (v->State & tv::sfModal)) return true;
    auto* group = dynamic_cast<tv::TGroup*>(v);
    v = group ? group->Current : nullptr;
  }
  return false;
}

}  // namespace

void TBookFollower::Watch(platform::TEventLoop& loop, TBookFile& file) {
  StopWatching();
  File_ = &file;
  Watch_ = std::make_unique<platform::TNameWatch>(file.Name);
  if (Watch_->Fd() < 0) {
    Watch_.reset();
    return;
  }
  Loop_ = &loop;
  Handle_ = loop.Watch(Watch_->Fd(), POLLIN, [this](short) {
    if (Watch_->TakeChanges()) Pending_ = true;
  });
}

void TBookFollower::StopWatching() {
  if (Loop_ && Handle_) Loop_->Unwatch(Handle_);
  Loop_ = nullptr;
  Handle_ = 0;
  Watch_.reset();
}

void TBookFollower::Idle() {
  if (!Pending_ || !File_ || DialogUp()) return;
  Pending_ = false;
  switch (FollowBookFile(*File_)) {
    case TBookOnDisk::AsKnown:
    case TBookOnDisk::ReadAgain:
      Told_ = false;
      break;
    case TBookOnDisk::EditsPending:
      if (Told_) break;
      Told_ = true;
      TellBookChangedUnderEdits(*File_);
      break;
    case TBookOnDisk::Unreadable:
      break;
  }
}

}  // namespace kalmir
