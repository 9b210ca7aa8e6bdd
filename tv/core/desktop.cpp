#include "tv/core/desktop.h"

#include <algorithm>

#include "tv/core/palettes.h"
#include "tv/core/program.h"
#include "tv/core/window.h"

namespace tv {

namespace {
constexpr char kBackgroundPattern = '\xB0';  // light shade

bool IsWindowLike(const TView* v) {
  return (v->State & sfVisible) && (v->Options & ofSelectable) && !(v->State & sfDisabled);
}
}  // namespace

TBackground::TBackground(const TRect& bounds, char pattern) : TView(bounds), Pattern(pattern) {
  GrowMode = gfGrowHiX | gfGrowHiY;
}

TPalette TBackground::GetPalette() const { return CBackground; }

void TBackground::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, Pattern, MapColor(1), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

TDesktop::TDesktop(const TRect& bounds) : TGroup(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  Background = InitBackground(GetExtent());
  if (Background) Insert(Background);
}

TDesktop::~TDesktop() {
  DestroyClosedWindows();
  DestroySubviews();
}

TBackground* TDesktop::InitBackground(TRect r) { return new TBackground(r, kBackgroundPattern); }

TWindow* TDesktop::InsertWindow(TWindow* p) {
  if (!p) return nullptr;
  if (Application && !Application->ValidView(p)) return nullptr;
  Insert(p);
  return p;
}

void TDesktop::SelectRearmost() {
  for (TView* v : Subviews) {
    if (v != Current && IsWindowLike(v)) {
      v->Select();
      return;
    }
  }
}

void TDesktop::SendFrontToBack() {
  TView* front = Current;
  if (!front) return;
  // The new front window takes the focus first; then the old one goes behind every
  // window, just in front of the background.
  TView* next = FirstThat([&](TView* v) { return v != front && IsWindowLike(v); });
  if (!next) return;
  next->Select();
  const auto it = std::find(Subviews.begin(), Subviews.end(), front);
  if (it == Subviews.end()) return;
  Subviews.erase(it);
  const auto bg = std::find(Subviews.begin(), Subviews.end(), static_cast<TView*>(Background));
  Subviews.insert(bg == Subviews.end() ? Subviews.begin() : bg + 1, front);
  Redraw();
}

void TDesktop::HandleEvent(TEvent& event) {
  // Input and plain commands come from the top of the event loop, where no closed window
  // is still on the call stack; broadcasts and evMessage events can be sent from anywhere
  // (Message).
  if ((event.What & (evMouse | evKeyboard)) || event.What == evCommand) DestroyClosedWindows();
  TGroup::HandleEvent(event);
  if (event.What != evCommand) return;
  switch (event.Command) {
    case cmNext:
      if (!Current || Current->Valid(cmReleasedFocus)) SelectRearmost();
      ClearEvent(event);
      break;
    case cmPrev:
      if (!Current || Current->Valid(cmReleasedFocus)) SendFrontToBack();
      ClearEvent(event);
      break;
    default:
      break;
  }
}

}  // namespace tv
