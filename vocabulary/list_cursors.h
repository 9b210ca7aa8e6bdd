// Whether the program's two lists show their record cursors. Each list sets its own flag; the
// idle pass reads both to set the commands of the window in front.
#pragma once

namespace kalmir {

// The call log view shows its record cursor.
extern bool CursorShown;
// The phone book view shows its row cursor.
extern bool BookCursorShown;

}  // namespace kalmir
