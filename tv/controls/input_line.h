// TInputLine: a one-line text field of at most MaxLen cp866 characters.
//
// Rules:
// - Editing keys: printable characters insert at the cursor (or replace the character
//   under it in overwrite mode) while the text has room; Left, Right, Home, End and
//   Ctrl-Left/Ctrl-Right (word by word) move; with Shift held they extend the selection.
//   Typing replaces the selection, Backspace and Del delete it (or the character before or
//   under the cursor), Ctrl-Y clears the line, Ins toggles overwrite mode (sfCursorIns set:
//   overwrite, shown with the block cursor). Other keys (Tab, Enter, Esc, Up, Down, Alt
//   keys) are left for the dialog.
// - Every printable character is taken, even when the text is full, so that typing in the
//   field never presses a button by its letter.
// - Mouse: a click places the cursor, dragging selects (scrolling at the edges), a double
//   click selects everything.
// - Receiving the focus selects the whole text with the cursor at its end, so that typing
//   replaces it; losing the focus drops the selection and shows the text from its start.
//   SetData does the same as the focus state asks: an unfocused line never has a
//   selection.
// - The view shows the text from FirstPos, leaving its first and last cells for the arrows
//   "◄" and "►" that appear when there is more text to that side; the cursor is kept in
//   view.
// - Data: DataSize is MaxLen + 1: a length byte, then MaxLen character bytes (the unused
//   ones zero). SetData takes at most MaxLen characters whatever the length byte says.
#pragma once

#include <string>

#include "tv/core/view.h"

namespace tv {

class TInputLine : public TView {
 public:
  // maxLen is at most 255 (the length byte).
  TInputLine(const TRect& bounds, int maxLen);

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;
  std::size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  bool Valid(uint16_t command) override;

  // Selects the whole text (cursor at the end) or nothing (cursor at the start).
  void SelectAll(bool enable);
  bool Overwriting() const { return (State & sfCursorIns) != 0; }

  std::string Data;
  int MaxLen;
  int CurPos = 0;
  int FirstPos = 0;
  int SelStart = 0;
  int SelEnd = 0;

 private:
  int Len() const { return static_cast<int>(Data.size()); }
  // Cells that show text: the view minus the two arrow cells.
  int TextWidth() const { return Size.X > 2 ? Size.X - 2 : 1; }
  // Moves the cursor to pos, extending the selection or dropping it.
  void MoveTo(int pos, bool extend);
  void DeleteSelection();
  void Insert(char c);
  // Keeps the cursor in view and the view filled, then redraws.
  void Update();
  // The text position under a mouse column (local x), scrolling when x is at an arrow.
  int PosAt(int x);
  int WordLeft(int pos) const;
  int WordRight(int pos) const;
};

}  // namespace tv
