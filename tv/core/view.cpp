#include "tv/core/view.h"

#include <algorithm>
#include <climits>

#include "tv/core/group.h"
#include "tv/core/program.h"

namespace tv {

TCommandSet TView::InitialCommandSet() {
  TCommandSet s = TCommandSet::All();
  for (uint16_t c : {cmZoom, cmClose, cmResize, cmNext, cmPrev}) s.Disable(c);
  return s;
}
TCommandSet TView::CurCommandSet = TView::InitialCommandSet();
bool TView::CommandSetChanged = false;
TPoint TView::ShadowSize = {2, 1};
uint8_t TView::ShadowAttr = 0x08;

TView::TView(const TRect& bounds) { SetBounds(bounds); }

TView::~TView() {
  if (Owner) Owner->Delete(this);
}

void TView::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', static_cast<uint8_t>(GetColor(1)), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

void TView::HandleEvent(TEvent& event) {
  if (event.What == evMouseDown && !(State & (sfSelected | sfDisabled)) &&
      (Options & ofSelectable)) {
    Select();
    if (!(Options & ofFirstClick)) ClearEvent(event);
  }
}

TPalette TView::GetPalette() const { return {}; }

void TView::SetState(uint16_t aState, bool enable) {
  const uint16_t old = State;
  if (enable)
    State |= aState;
  else
    State &= static_cast<uint16_t>(~aState);
  if (old == State || !Owner) return;
  if (aState & sfVisible) {
    // What was under (or is now over) the view must be painted again, shadows included.
    Owner->Redraw();
    if (Options & ofSelectable) Owner->ResetCurrent();
  }
  if (aState & (sfCursorVis | sfCursorIns)) {
    // The cursor is placed when the frame is presented.
  }
  if (aState & sfFocused) {
    Message(Owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
  }
}

TRect TView::GetBounds() const { return TRect(Origin, Origin + Size); }
TRect TView::GetExtent() const { return TRect(0, 0, Size.X, Size.Y); }

void TView::SetBounds(const TRect& bounds) {
  Origin = bounds.A;
  Size = bounds.B - bounds.A;
}

void TView::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  DrawView();
}

void TView::CalcBounds(TRect& bounds, TPoint delta) {
  bounds = GetBounds();
  const TPoint s = Owner ? Owner->Size : Size;
  auto grow = [&](int& v, int size, int d) {
    if (GrowMode & gfGrowRel) {
      if (size != d) v = (v * size + ((size - d) >> 1)) / (size - d);
    } else {
      v += d;
    }
  };
  if (GrowMode & gfGrowLoX) grow(bounds.A.X, s.X, delta.X);
  if (GrowMode & gfGrowLoY) grow(bounds.A.Y, s.Y, delta.Y);
  if (GrowMode & gfGrowHiX) grow(bounds.B.X, s.X, delta.X);
  if (GrowMode & gfGrowHiY) grow(bounds.B.Y, s.Y, delta.Y);
  TPoint minSize, maxSize;
  SizeLimits(minSize, maxSize);
  bounds.B.X = bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, minSize.X, maxSize.X);
  bounds.B.Y = bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, minSize.Y, maxSize.Y);
}

void TView::SizeLimits(TPoint& min, TPoint& max) {
  min = {0, 0};
  if (Owner)
    max = Owner->Size;
  else
    max = {INT_MAX / 2, INT_MAX / 2};
}

bool TView::Valid(uint16_t) { return true; }
std::size_t TView::DataSize() { return 0; }
void TView::GetData(void*) {}
void TView::SetData(const void*) {}
uint16_t TView::GetHelpCtx() { return HelpCtx; }

void TView::EndModal(uint16_t command) {
  TView* top = TopView();
  if (top && top != this) top->EndModal(command);
}

uint16_t TView::Execute() { return cmCancel; }

void TView::GetEvent(TEvent& event) {
  if (Owner)
    Owner->GetEvent(event);
  else
    event.What = evNothing;
}

void TView::PutEvent(const TEvent& event) {
  if (Owner) Owner->PutEvent(event);
}

void TView::Locate(TRect bounds) {
  TPoint minSize, maxSize;
  SizeLimits(minSize, maxSize);
  bounds.B.X = bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, minSize.X, maxSize.X);
  bounds.B.Y = bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, minSize.Y, maxSize.Y);
  if (bounds == GetBounds()) return;
  ChangeBounds(bounds);
  // The area the view left, and its shadow, show what is behind it again.
  if (Owner && (State & sfVisible)) Owner->Redraw();
}

void TView::MoveTo(int x, int y) { Locate(TRect(x, y, x + Size.X, y + Size.Y)); }
void TView::GrowTo(int x, int y) { Locate(TRect(Origin.X, Origin.Y, Origin.X + x, Origin.Y + y)); }

TPoint TView::MakeGlobal(TPoint p) const {
  for (const TView* v = this; v; v = v->Owner) p += v->Origin;
  return p;
}

TPoint TView::MakeLocal(TPoint p) const {
  for (const TView* v = this; v; v = v->Owner) p -= v->Origin;
  return p;
}

bool TView::MouseInView(TPoint globalPoint) const {
  return GetExtent().Contains(MakeLocal(globalPoint));
}

bool TView::ContainsMouse(const TEvent& event) const {
  return (State & sfVisible) && MouseInView(event.Where);
}

void TView::Show() {
  if (!(State & sfVisible)) SetState(sfVisible, true);
}

void TView::Hide() {
  if (State & sfVisible) SetState(sfVisible, false);
}

void TView::Select() {
  if (!(Options & ofSelectable) || !Owner) return;
  if (Options & ofTopSelect) Owner->MakeFirst(this);
  Owner->SetCurrent(this, normalSelect);
}

TView* TView::TopView() {
  for (TView* v = this; v; v = v->Owner)
    if (v->State & sfModal) return v;
  return Application;
}

void TView::DrawView() {
  if (State & sfVisible) Draw();
}

uint8_t TView::MapColor(uint8_t index) const {
  if (index == 0) return ErrorAttr;
  unsigned i = index;
  for (const TView* v = this; v; v = v->Owner) {
    const TPalette p = v->GetPalette();
    if (p.empty()) continue;
    if (i > p.size()) return ErrorAttr;
    i = static_cast<uint8_t>(p[i - 1]);
    if (i == 0) return ErrorAttr;
  }
  return static_cast<uint8_t>(i);
}

uint16_t TView::GetColor(uint16_t color) const {
  uint16_t result = MapColor(static_cast<uint8_t>(color & 0xFF));
  if (color >> 8) result |= static_cast<uint16_t>(MapColor(static_cast<uint8_t>(color >> 8)) << 8);
  return result;
}

void TView::WriteCells(int x, int y, int w, const TCell* cells) {
  if (!(State & sfVisible) || y < 0 || y >= Size.Y) return;
  int x1 = std::max(x, 0);
  const int x2 = std::min(x + w, Size.X);
  if (x1 >= x2) return;
  const TCell* src = cells + (x1 - x);
  if (Owner)
    Owner->WriteChildRow(this, y + Origin.Y, x1 + Origin.X, x2 - x1, src);
  else
    WriteRootRow(y, x1, x2 - x1, src);
}

void TView::WriteBuf(int x, int y, int w, int h, const TCell* cells) {
  for (int r = 0; r < h; ++r) WriteCells(x, y + r, w, cells + static_cast<std::ptrdiff_t>(r) * w);
}

void TView::WriteLine(int x, int y, int w, int h, const TDrawBuffer& b) {
  w = std::min(w, TDrawBuffer::MaxWidth);
  for (int r = 0; r < h; ++r) WriteCells(x, y + r, w, b.Data());
}

void TView::WriteChar(int x, int y, char c, uint8_t color, int count) {
  if (count <= 0) return;
  TDrawBuffer b;
  count = std::min(count, TDrawBuffer::MaxWidth);
  b.MoveChar(0, c, MapColor(color), count);
  WriteCells(x, y, count, b.Data());
}

void TView::WriteStr(int x, int y, std::string_view s, uint8_t color) {
  TDrawBuffer b;
  const int n = b.MoveStr(0, s, MapColor(color));
  WriteCells(x, y, std::min(n, TDrawBuffer::MaxWidth), b.Data());
}

void TView::SetCursor(int x, int y) { Cursor = {x, y}; }
void TView::ShowCursor() { SetState(sfCursorVis, true); }
void TView::HideCursor() { SetState(sfCursorVis, false); }

void TView::ClearEvent(TEvent& event) {
  event.What = evNothing;
  event.InfoPtr = this;
}

bool TView::MouseEvent(TEvent& event, uint16_t mask) {
  do {
    GetEvent(event);
  } while (!(event.What & (mask | evMouseUp)));
  return event.What != evMouseUp;
}

namespace {

void MoveGrow(TView* v, TPoint p, TPoint s, const TRect& limits, TPoint minSize, TPoint maxSize,
              uint8_t mode) {
  s.X = std::clamp(s.X, minSize.X, maxSize.X);
  s.Y = std::clamp(s.Y, minSize.Y, maxSize.Y);
  p.X = std::min(std::max(p.X, limits.A.X - s.X + 1), limits.B.X - 1);
  p.Y = std::min(std::max(p.Y, limits.A.Y - s.Y + 1), limits.B.Y - 1);
  if (mode & dmLimitLoX) p.X = std::max(p.X, limits.A.X);
  if (mode & dmLimitLoY) p.Y = std::max(p.Y, limits.A.Y);
  if (mode & dmLimitHiX) p.X = std::min(p.X, limits.B.X - s.X);
  if (mode & dmLimitHiY) p.Y = std::min(p.Y, limits.B.Y - s.Y);
  v->Locate(TRect(p, p + s));
}

}  // namespace

void TView::DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize) {
  SetState(sfDragging, true);
  if (event.What == evMouseDown) {
    const TPoint start = Owner ? Owner->MakeLocal(event.Where) : event.Where;
    if (mode & dmDragMove) {
      const TPoint offset = Origin - start;
      while (MouseEvent(event, evMouseMove | evMouseAuto)) {
        const TPoint m = Owner ? Owner->MakeLocal(event.Where) : event.Where;
        MoveGrow(this, m + offset, Size, limits, minSize, maxSize, mode);
      }
    } else {
      const TPoint offset = Size - start;
      while (MouseEvent(event, evMouseMove | evMouseAuto)) {
        const TPoint m = Owner ? Owner->MakeLocal(event.Where) : event.Where;
        MoveGrow(this, Origin, m + offset, limits, minSize, maxSize, mode);
      }
    }
  } else {
    const TRect saved = GetBounds();
    for (;;) {
      GetEvent(event);
      if (event.What != evKeyDown) continue;
      TPoint p = Origin;
      TPoint s = Size;
      const bool shift = (event.ShiftState & (kbLeftShift | kbRightShift)) != 0;
      const bool grow = shift && (mode & dmDragGrow);
      const bool move = !shift && (mode & dmDragMove);
      switch (event.KeyCode) {
        case kbLeft: if (grow) --s.X; else if (move) --p.X; break;
        case kbRight: if (grow) ++s.X; else if (move) ++p.X; break;
        case kbUp: if (grow) --s.Y; else if (move) --p.Y; break;
        case kbDown: if (grow) ++s.Y; else if (move) ++p.Y; break;
        case kbHome: if (move) p.X = limits.A.X; break;
        case kbEnd: if (move) p.X = limits.B.X - s.X; break;
        case kbPgUp: if (move) p.Y = limits.A.Y; break;
        case kbPgDn: if (move) p.Y = limits.B.Y - s.Y; break;
        case kbEnter:
          SetState(sfDragging, false);
          return;
        case kbEsc:
          Locate(saved);
          SetState(sfDragging, false);
          return;
        default: break;
      }
      MoveGrow(this, p, s, limits, minSize, maxSize, mode);
    }
  }
  SetState(sfDragging, false);
}

bool TView::CommandEnabled(uint16_t command) { return CurCommandSet.Has(command); }

void TView::SetCommands(const TCommandSet& commands) {
  if (!(commands == CurCommandSet)) {
    CurCommandSet = commands;
    CommandSetChanged = true;
  }
}

void TView::GetCommands(TCommandSet& commands) { commands = CurCommandSet; }

void TView::EnableCommands(const TCommandSet& commands) {
  TCommandSet s = CurCommandSet;
  s.Enable(commands);
  SetCommands(s);
}

void TView::DisableCommands(const TCommandSet& commands) {
  TCommandSet s = CurCommandSet;
  s.Disable(commands);
  SetCommands(s);
}

void TView::EnableCommand(uint16_t command) {
  TCommandSet s = CurCommandSet;
  s.Enable(command);
  SetCommands(s);
}

void TView::DisableCommand(uint16_t command) {
  TCommandSet s = CurCommandSet;
  s.Disable(command);
  SetCommands(s);
}

TView* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr) {
  if (!receiver) return nullptr;
  TEvent e = CommandEvent(command, what, infoPtr);
  receiver->HandleEvent(e);
  if (e.What == evNothing) return static_cast<TView*>(e.InfoPtr);
  return nullptr;
}

}  // namespace tv
