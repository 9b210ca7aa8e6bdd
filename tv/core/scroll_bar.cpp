#include "tv/core/scroll_bar.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "tv/core/group.h"
#include "tv/core/palettes.h"

namespace tv {

namespace {

// Code page 866 glyphs of the bar.
constexpr char kUpArrow = '\x1E';
constexpr char kDownArrow = '\x1F';
constexpr char kLeftArrow = '\x11';
constexpr char kRightArrow = '\x10';
constexpr char kPage = '\xB0';
constexpr char kThumb = '\xFE';

}  // namespace

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
  // The bar stays on its edge of the owner and stretches along it.
  GrowMode = Vertical() ? gfGrowLoX | gfGrowHiX | gfGrowHiY : gfGrowLoY | gfGrowHiX | gfGrowHiY;
}

TPalette TScrollBar::GetPalette() const { return CScrollBar; }

// Value and range may span all of int (a call log of thousands of millions of records): the
// products below are taken in 64 bits, where they always fit.
int TScrollBar::ThumbPos() const {
  const int64_t track = Length() - 2;
  if (track <= 1 || Max <= Min) return 1;
  const int64_t range = int64_t{Max} - Min;
  return static_cast<int>(1 + ((int64_t{Value} - Min) * (track - 1) + range / 2) / range);
}

int TScrollBar::ValueAt(int pos) const {
  const int64_t track = Length() - 2;
  if (track <= 1) return Min;
  pos = std::clamp(pos, 1, static_cast<int>(track));
  const int64_t range = int64_t{Max} - Min;
  return static_cast<int>(Min + ((pos - 1) * range + (track - 1) / 2) / (track - 1));
}

namespace {

// Value + step, held to the range of int: a step from near either end must not wrap.
int Stepped(int value, int step) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{value} + step, INT_MIN, INT_MAX));
}

}  // namespace

TScrollBar::TPart TScrollBar::PartAt(TPoint local) const {
  if (!GetExtent().Contains(local)) return partNone;
  const int p = Vertical() ? local.Y : local.X;
  if (p == 0) return partArrowBack;
  if (p == Length() - 1) return partArrowForward;
  const int thumb = ThumbPos();
  if (p == thumb) return partThumb;
  return p < thumb ? partPageBack : partPageForward;
}

int TScrollBar::StepOf(TPart part) const {
  switch (part) {
    case partArrowBack:
      return -ArStep;
    case partArrowForward:
      return ArStep;
    case partPageBack:
      return -PgStep;
    case partPageForward:
      return PgStep;
    default:
      return 0;
  }
}

void TScrollBar::Draw() {
  const int n = Length();
  if (n <= 0) return;
  const uint8_t page = MapColor(1);
  const uint8_t arrows = MapColor(2);
  const uint8_t thumb = MapColor(3);
  TDrawBuffer b;
  b.MoveChar(0, kPage, page, n);
  if (n >= 3) b.MoveChar(ThumbPos(), kThumb, thumb, 1);
  b.MoveChar(0, Vertical() ? kUpArrow : kLeftArrow, arrows, 1);
  if (n >= 2) b.MoveChar(n - 1, Vertical() ? kDownArrow : kRightArrow, arrows, 1);
  if (Vertical())
    WriteBuf(0, 0, 1, n, b);
  else
    WriteLine(0, 0, n, 1, b);
}

void TScrollBar::SetParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep) {
  if (aMax < aMin) aMax = aMin;
  aValue = std::clamp(aValue, aMin, aMax);
  const bool valueChanged = aValue != Value;
  const bool rangeChanged = aMin != Min || aMax != Max;
  Value = aValue;
  Min = aMin;
  Max = aMax;
  PgStep = aPgStep;
  ArStep = aArStep;
  if (valueChanged)
    ScrollDraw();
  else if (rangeChanged)
    DrawView();
}

void TScrollBar::ScrollDraw() {
  DrawView();
  if (Owner) Message(Owner, evBroadcast, cmScrollBarChanged, this);
}

void TScrollBar::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evMouseDown) {
    if (Owner) Message(Owner, evBroadcast, cmScrollBarClicked, this);
    const TPart part = PartAt(MakeLocal(event.Where));
    if (part == partThumb) {
      // The value follows the thumb only once it moved, so a click on it changes nothing.
      int last = ThumbPos();
      while (MouseEvent(event, evMouseMove)) {
        const TPoint p = MakeLocal(event.Where);
        const int pos = Vertical() ? p.Y : p.X;
        if (pos == last) continue;
        last = pos;
        SetValue(ValueAt(pos));
      }
    } else if (part != partNone) {
      // Holding the button repeats the step while the mouse stays on the same part; the
      // page areas shrink as the thumb comes closer, so the repeat stops at the thumb.
      do {
        if (PartAt(MakeLocal(event.Where)) == part) SetValue(Stepped(Value, StepOf(part)));
      } while (MouseEvent(event, evMouseAuto));
    }
    ClearEvent(event);
    return;
  }
  if (event.What != evKeyDown || !(State & sfVisible)) return;
  int v = Value;
  if (Vertical()) {
    switch (event.KeyCode) {
      case kbUp:
        v = Stepped(v, -ArStep);
        break;
      case kbDown:
        v = Stepped(v, ArStep);
        break;
      case kbPgUp:
        v = Stepped(v, -PgStep);
        break;
      case kbPgDn:
        v = Stepped(v, PgStep);
        break;
      case kbCtrlPgUp:
        v = Min;
        break;
      case kbCtrlPgDn:
        v = Max;
        break;
      default:
        return;
    }
  } else {
    switch (event.KeyCode) {
      case kbLeft:
        v = Stepped(v, -ArStep);
        break;
      case kbRight:
        v = Stepped(v, ArStep);
        break;
      case kbCtrlLeft:
        v = Stepped(v, -PgStep);
        break;
      case kbCtrlRight:
        v = Stepped(v, PgStep);
        break;
      case kbHome:
        v = Min;
        break;
      case kbEnd:
        v = Max;
        break;
      default:
        return;
    }
  }
  SetValue(v);
  ClearEvent(event);
}

}  // namespace tv
