#include "tv/controls/label.h"

#include "tv/controls/hot_key.h"
#include "tv/core/group.h"

namespace tv {

namespace {
// Normal text, selected text, shortcut: entries of the dialog.
constexpr std::string_view kLabelPalette{"\x07\x08\x09", 3};
}  // namespace

TLabel::TLabel(const TRect& bounds, std::string_view text, TView* link)
    : TView(bounds), Text(text), Link(link) {
  Options |= ofPostProcess;
  EventMask |= evBroadcast;
}

TPalette TLabel::GetPalette() const { return kLabelPalette; }

void TLabel::Draw() {
  const bool light = Link && Link->GetState(sfFocused);
  const uint8_t color = MapColor(light ? 2 : 1);
  TDrawBuffer b;
  b.MoveChar(0, ' ', color, Size.X);
  if (Size.Y > 1) WriteLine(0, 1, Size.X, Size.Y - 1, b);
  b.MoveCStr(1, Text, static_cast<uint16_t>(color | (MapColor(3) << 8)));
  WriteLine(0, 0, Size.X, 1, b);
}

void TLabel::FocusLink(TEvent& event) {
  if (Link && (Link->Options & ofSelectable) && !(Link->State & sfDisabled)) Link->Select();
  ClearEvent(event);
}

void TLabel::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown:
      FocusLink(event);
      break;
    case evKeyDown: {
      const bool postProcess = Owner && Owner->Phase == phPostProcess;
      if (IsHotKey(event, HotKey(Text), postProcess)) FocusLink(event);
      break;
    }
    case evBroadcast:
      if ((event.Command == cmReceivedFocus || event.Command == cmReleasedFocus) && Link &&
          event.InfoPtr == Link)
        DrawView();
      break;
    default:
      break;
  }
}

}  // namespace tv
