#include "tv/core/scroller.h"

#include <algorithm>

#include "tv/core/group.h"
#include "tv/core/palettes.h"

namespace tv {

TScroller::TScroller(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar)
    : TView(bounds), HScrollBar(hScrollBar), VScrollBar(vScrollBar) {
  Options |= ofSelectable;
  EventMask |= evBroadcast;
}

TPalette TScroller::GetPalette() const { return CScroller; }

void TScroller::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', MapColor(1), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

TScrollBar* TScroller::Sibling(TScrollBar* bar) const {
  return bar && Owner && Owner->IndexOf(bar) >= 0 ? bar : nullptr;
}

void TScroller::ShowBars() {
  const bool show = GetState(sfActive | sfSelected);
  for (TScrollBar* bar : {Sibling(HScrollBar), Sibling(VScrollBar)}) {
    if (!bar) continue;
    if (show)
      bar->Show();
    else
      bar->Hide();
  }
}

void TScroller::SetState(uint16_t aState, bool enable) {
  TView::SetState(aState, enable);
  if (aState & (sfActive | sfSelected)) ShowBars();
}

void TScroller::ScrollDraw() {
  TPoint d = Delta;
  if (HScrollBar) d.X = HScrollBar->Value;
  if (VScrollBar) d.Y = VScrollBar->Value;
  if (d == Delta) return;
  Delta = d;
  DrawView();
}

void TScroller::ScrollTo(int x, int y) {
  // Axes without a bar move here; the others follow their bar's broadcast.
  TPoint d = Delta;
  if (!HScrollBar) d.X = x;
  if (!VScrollBar) d.Y = y;
  if (!(d == Delta)) {
    Delta = d;
    DrawView();
  }
  if (HScrollBar) HScrollBar->SetValue(x);
  if (VScrollBar) VScrollBar->SetValue(y);
  // Also when the bars live outside the owner and their broadcast does not reach here.
  ScrollDraw();
}

void TScroller::SetLimit(int x, int y) {
  Limit = {x, y};
  if (HScrollBar) HScrollBar->SetParams(Delta.X, 0, x - Size.X, Size.X - 1, 1);
  if (VScrollBar) VScrollBar->SetParams(Delta.Y, 0, y - Size.Y, Size.Y - 1, 1);
  ScrollDraw();
}

void TScroller::ChangeBounds(const TRect& bounds) {
  const bool atEnd = KeepsToTheEnd && Delta.Y >= Limit.Y - Size.Y;
  SetBounds(bounds);
  SetLimit(Limit.X, Limit.Y);
  if (atEnd) ScrollTo(Delta.X, std::max(Limit.Y - Size.Y, 0));
  DrawView();
}

void TScroller::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evBroadcast && event.Command == cmScrollBarChanged &&
      event.InfoPtr != nullptr && (event.InfoPtr == HScrollBar || event.InfoPtr == VScrollBar))
    ScrollDraw();
}

}  // namespace tv
