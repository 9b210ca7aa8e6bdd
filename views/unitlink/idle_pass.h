// What the application's idle pass does beside the framework's own idle work: keeps the
// commands of the lists in step with the program window in front, and looks once at the
// serial port for the unit's announcement of a call (PollUnit,
// models/unitlink/announcement_poll.h).
//
// Command states for the window in front ("-" leaves the state as it is):
//
//   command         phone book window      call log window        search results window
//   cmTransfer      off                    on while MarksPresent  off
//   cmMaskSearch    off                    on                     on
//   cmNewRecord     on                     off                    off
//   cmDeleteRecord  on if BookCursorShown  off                    off
//                   else -
//   cmEditRecord    as cmDeleteRecord      off                    off
//   cmShowCursor    on unless              on unless CursorShown  off
//                   BookCursorShown
//   cmUnmarkAll     on                     on                     off
//   cmMark          on                     on                     off
//
// Every other command is left alone. A state is written only where it differs from the one
// wanted, so a pass that changes nothing leaves the command set, and the menu bar, untouched.
#pragma once

namespace tv {
class TView;
}

namespace kalmir {

// Applies the table for front, which is compared with bookWindow, then callLogWindow, then
// searchWindow; the first that matches gives the column, none changes nothing. Null matches
// null: with no window in front and no search results window, the search column applies.
void ApplyCommandStates(tv::TView* front, tv::TView* bookWindow, tv::TView* callLogWindow,
                        tv::TView* searchWindow);

}  // namespace kalmir
