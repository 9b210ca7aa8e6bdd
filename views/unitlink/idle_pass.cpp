#include "views/unitlink/idle_pass.h"

#include <cstdint>

#include "models/calllog/marked_list.h"
#include "tv/core/view.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"

namespace kalmir {

namespace {

void SetCommand(uint16_t command, bool enabled) {
  if (tv::TView::CommandEnabled(command) == enabled) return;
  if (enabled)
    tv::TView::EnableCommand(command);
  else
    tv::TView::DisableCommand(command);
}

void BookWindowInFront() {
  const bool cursor = BookCursorShown;
  SetCommand(cmTransfer, false);
  SetCommand(cmMaskSearch, false);
  SetCommand(cmNewRecord, true);
  // A hidden cursor leaves delete and edit as they were: disabled when the call log was in
  // front before, enabled when the cursor was shown and hidden again.
  if (cursor) {
    SetCommand(cmDeleteRecord, true);
    SetCommand(cmEditRecord, true);
  }
  SetCommand(cmShowCursor, !cursor);
  SetCommand(cmUnmarkAll, true);
  SetCommand(cmMark, true);
}

void CallLogWindowInFront() {
  SetCommand(cmTransfer, MarksPresent);
  SetCommand(cmMaskSearch, true);
  SetCommand(cmNewRecord, false);
  SetCommand(cmDeleteRecord, false);
  SetCommand(cmEditRecord, false);
  SetCommand(cmShowCursor, !CursorShown);
  SetCommand(cmUnmarkAll, true);
  SetCommand(cmMark, true);
}

void SearchWindowInFront() {
  SetCommand(cmTransfer, false);
  SetCommand(cmMaskSearch, true);
  SetCommand(cmNewRecord, false);
  SetCommand(cmDeleteRecord, false);
  SetCommand(cmEditRecord, false);
  SetCommand(cmShowCursor, false);
  SetCommand(cmUnmarkAll, false);
  SetCommand(cmMark, false);
}

}  // namespace

void ApplyCommandStates(tv::TView* front, tv::TView* bookWindow, tv::TView* callLogWindow,
                        tv::TView* searchWindow) {
  if (front == bookWindow)
    BookWindowInFront();
  else if (front == callLogWindow)
    CallLogWindowInFront();
  else if (front == searchWindow)
    SearchWindowInFront();
}

}  // namespace kalmir
