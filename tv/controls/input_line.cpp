#include "tv/controls/input_line.h"

#include <algorithm>
#include <cstring>

namespace tv {

namespace {
// Normal text, selected text, arrows: entries of the dialog.
constexpr std::string_view kInputLinePalette{"\x13\x14\x15", 3};
constexpr char kLeftArrow = '\x11';
constexpr char kRightArrow = '\x10';
constexpr uint8_t kCtrlY = 0x19;

bool Shifted(const TEvent& e) { return (e.ShiftState & (kbLeftShift | kbRightShift)) != 0; }
}  // namespace

TInputLine::TInputLine(const TRect& bounds, int maxLen)
    : TView(bounds), MaxLen(std::clamp(maxLen, 0, 255)) {
  State |= sfCursorVis;
  Options |= ofSelectable | ofFirstClick;
  SetCursor(1, 0);
}

TPalette TInputLine::GetPalette() const { return kInputLinePalette; }

void TInputLine::Draw() {
  const uint8_t normal = MapColor(1);
  const uint8_t selected = MapColor(2);
  const uint8_t arrows = MapColor(3);
  const int tw = TextWidth();
  TDrawBuffer b;
  b.MoveChar(0, ' ', normal, Size.X);
  if (FirstPos < Len()) b.MoveStr(1, std::string_view(Data).substr(FirstPos, tw), normal);
  const int l = std::max(SelStart - FirstPos, 0);
  const int r = std::min(SelEnd - FirstPos, tw);
  for (int i = l; i < r; ++i) b.PutAttribute(1 + i, selected);
  if (FirstPos > 0) b.MoveChar(0, kLeftArrow, arrows, 1);
  if (Len() - FirstPos > tw) b.MoveChar(Size.X - 1, kRightArrow, arrows, 1);
  WriteLine(0, 0, Size.X, Size.Y, b);
  SetCursor(CurPos - FirstPos + 1, 0);
}

void TInputLine::Update() {
  const int tw = TextWidth();
  CurPos = std::clamp(CurPos, 0, Len());
  if (FirstPos > CurPos) FirstPos = CurPos;
  if (CurPos - FirstPos > tw) FirstPos = CurPos - tw;
  // No blank cells at the end while text lies hidden at the start.
  FirstPos = std::min(FirstPos, std::max(Len() - tw, 0));
  FirstPos = std::max(FirstPos, 0);
  SetCursor(CurPos - FirstPos + 1, 0);
  DrawView();
}

void TInputLine::SelectAll(bool enable) {
  SelStart = 0;
  SelEnd = enable ? Len() : 0;
  CurPos = SelEnd;
  FirstPos = 0;
  Update();
}

void TInputLine::MoveTo(int pos, bool extend) {
  pos = std::clamp(pos, 0, Len());
  if (extend) {
    // The end of the selection away from the cursor stays where it is.
    const int anchor = SelStart == SelEnd ? CurPos : (CurPos == SelStart ? SelEnd : SelStart);
    SelStart = std::min(anchor, pos);
    SelEnd = std::max(anchor, pos);
  } else {
    SelStart = SelEnd = 0;
  }
  CurPos = pos;
}

void TInputLine::DeleteSelection() {
  if (SelStart >= SelEnd) return;
  Data.erase(static_cast<std::size_t>(SelStart), static_cast<std::size_t>(SelEnd - SelStart));
  CurPos = SelStart;
  SelStart = SelEnd = 0;
}

void TInputLine::Insert(char c) {
  DeleteSelection();
  if (Overwriting() && CurPos < Len()) {
    Data[static_cast<std::size_t>(CurPos++)] = c;
  } else if (Len() < MaxLen) {
    Data.insert(Data.begin() + CurPos, c);
    ++CurPos;
  }
}

int TInputLine::WordLeft(int pos) const {
  while (pos > 0 && Data[static_cast<std::size_t>(pos - 1)] == ' ') --pos;
  while (pos > 0 && Data[static_cast<std::size_t>(pos - 1)] != ' ') --pos;
  return pos;
}

int TInputLine::WordRight(int pos) const {
  while (pos < Len() && Data[static_cast<std::size_t>(pos)] != ' ') ++pos;
  while (pos < Len() && Data[static_cast<std::size_t>(pos)] == ' ') ++pos;
  return pos;
}

int TInputLine::PosAt(int x) {
  if (x < 1 && FirstPos > 0) return FirstPos - 1;
  if (x > TextWidth()) return std::min(FirstPos + TextWidth() + 1, Len());
  return std::clamp(FirstPos + x - 1, 0, Len());
}

void TInputLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evMouseDown) {
    if (event.Double) {
      SelectAll(true);
      ClearEvent(event);
      return;
    }
    MoveTo(PosAt(MakeLocal(event.Where).X), false);
    Update();
    while (MouseEvent(event, evMouseMove | evMouseAuto)) {
      MoveTo(PosAt(MakeLocal(event.Where).X), true);
      Update();
    }
    ClearEvent(event);
    return;
  }
  if (event.What != evKeyDown) return;
  const bool shift = Shifted(event);
  switch (event.KeyCode) {
    case kbLeft:
      MoveTo(CurPos - 1, shift);
      break;
    case kbRight:
      MoveTo(CurPos + 1, shift);
      break;
    case kbHome:
      MoveTo(0, shift);
      break;
    case kbEnd:
      MoveTo(Len(), shift);
      break;
    case kbCtrlLeft:
      MoveTo(WordLeft(CurPos), shift);
      break;
    case kbCtrlRight:
      MoveTo(WordRight(CurPos), shift);
      break;
    case kbBack:
      if (SelStart < SelEnd) {
        DeleteSelection();
      } else if (CurPos > 0) {
        Data.erase(static_cast<std::size_t>(--CurPos), 1);
      }
      break;
    case kbDel:
      if (SelStart < SelEnd) {
        DeleteSelection();
      } else if (CurPos < Len()) {
        Data.erase(static_cast<std::size_t>(CurPos), 1);
      }
      break;
    case kbIns:
      SetState(sfCursorIns, !Overwriting());
      break;
    default: {
      const bool alt = (event.ShiftState & kbAltShift) != 0;
      if (event.CharCode == kCtrlY && !alt) {
        Data.clear();
        CurPos = SelStart = SelEnd = 0;
      } else if (event.CharCode >= 0x20 && event.CharCode != 0x7F && !alt) {
        Insert(static_cast<char>(event.CharCode));
      } else {
        return;
      }
      break;
    }
  }
  Update();
  ClearEvent(event);
}

void TInputLine::SetState(uint16_t aState, bool enable) {
  const uint16_t old = State;
  TView::SetState(aState, enable);
  if (old == State) return;
  if (aState & sfFocused) SelectAll(enable);
  if (aState & (sfSelected | sfActive | sfCursorIns)) DrawView();
}

std::size_t TInputLine::DataSize() { return static_cast<std::size_t>(MaxLen) + 1; }

void TInputLine::GetData(void* rec) {
  auto* p = static_cast<unsigned char*>(rec);
  const std::size_t n = std::min(Data.size(), static_cast<std::size_t>(MaxLen));
  p[0] = static_cast<unsigned char>(n);
  std::memcpy(p + 1, Data.data(), n);
  std::memset(p + 1 + n, 0, static_cast<std::size_t>(MaxLen) - n);
}

void TInputLine::SetData(const void* rec) {
  const auto* p = static_cast<const unsigned char*>(rec);
  const std::size_t n = std::min<std::size_t>(p[0], static_cast<std::size_t>(MaxLen));
  Data.assign(reinterpret_cast<const char*>(p + 1), n);
  SelectAll(GetState(sfFocused));
}

bool TInputLine::Valid(uint16_t) { return true; }

}  // namespace tv
