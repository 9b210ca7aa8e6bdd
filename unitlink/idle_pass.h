// What the application's idle pass does beside the framework's own idle work: keeps the
// commands of the lists in step with the program window in front, and looks once at the
// serial port for the unit's announcement of a call.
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

#include <functional>

namespace tv {
class TView;
}

namespace kalmir {

// Applies the table for front, which is compared with bookWindow, then callLogWindow, then
// searchWindow; the first that matches gives the column, none changes nothing. Null matches
// null: with no window in front and no search results window, the search column applies.
void ApplyCommandStates(tv::TView* front, tv::TView* bookWindow, tv::TView* callLogWindow,
                        tv::TView* searchWindow);

// The port poll: when a byte is waiting at the UART it is taken, and if it is the unit's
// announcement 0xBE, download runs and a true result is followed by the Beep. Any other byte
// is dropped. Touches no address while no port is set up.
void PollUnit(const std::function<bool()>& download);

}  // namespace kalmir
