// TFrame: the border of a window. It covers the whole window, behind every other subview,
// and draws from the owner's state and flags:
// - a double line while the window is active, a single line while it is passive;
// - the title centred on the top line, with a blank on each side, cut to what fits;
// - the window number (1..9) at the top right;
// - while active: the close icon at the top left (wfClose), the zoom icon at the top right
//   (wfZoom; another glyph while zoomed) and the resize mark in the bottom-right corner
//   (wfGrow).
// The cells inside the border are blanks in the frame's colour, so that a window's
// background (a dialog's grey) never shows what was on the screen before.
//
// Mouse: the close icon posts cmClose and the zoom icon (or a double click on the top line)
// posts cmZoom, both addressed to the window (InfoPtr); dragging the top line moves the
// window (wfMove), dragging the bottom-right corner resizes it (wfGrow).
#pragma once

#include "tv/core/view.h"

namespace tv {

class TFrame : public TView {
 public:
  explicit TFrame(const TRect& bounds);

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;

  // Columns of the icons on the top line (first cell of the three).
  static constexpr int CloseIconX = 2;
  int ZoomIconX() const { return Size.X - 5; }
};

}  // namespace tv
