// The program's menu bar and status line.
#pragma once

#include "tv/core/geometry.h"

namespace tv {
class TMenuBar;
class TStatusLine;
}  // namespace tv

namespace kalmir {

// The menu bar on the top row of r, with the whole menu tree. No name carries a highlight
// marker, so the menus have no Alt-letters: they are reached with F10 or the mouse.
tv::TMenuBar* MakeMenuBar(tv::TRect r);

// The status line on the bottom row of r: F1 and F10, and the hint of the current help
// context after them.
tv::TStatusLine* MakeStatusLine(tv::TRect r);

}  // namespace kalmir
