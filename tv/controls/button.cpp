#include "tv/controls/button.h"

#include <algorithm>

#include "tv/controls/hot_key.h"
#include "tv/core/group.h"

namespace tv {

namespace {

// Normal, default, selected and disabled text, shortcut, shadow: entries of the dialog.
constexpr std::string_view kButtonPalette{"\x0A\x0B\x0C\x0D\x0E\x0F", 6};

constexpr char kShadowTop = '\xDC';     // lower half block beside the top row
constexpr char kShadowSide = '\xDB';    // full block beside further rows
constexpr char kShadowBottom = '\xDF';  // upper half block under the face

}  // namespace

TButton::TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags)
    : TView(bounds),
      Title(title),
      Command(command),
      Flags(flags),
      AmDefault((flags & bfDefault) != 0) {
  Options |= ofSelectable | ofFirstClick | ofPostProcess;
  EventMask |= evBroadcast;
  if (!CommandEnabled(command)) State |= sfDisabled;
}

TPalette TButton::GetPalette() const { return kButtonPalette; }

void TButton::Draw() { DrawState(false); }

void TButton::DrawState(bool down) {
  const int w = Size.X;
  const int h = Size.Y;
  if (w <= 0 || h <= 0) return;
  uint8_t text;
  uint8_t shortcut = MapColor(5);
  if (State & sfDisabled) {
    text = MapColor(4);
    shortcut = text;
  } else if (State & sfFocused) {
    text = MapColor(3);
  } else if (AmDefault) {
    text = MapColor(2);
  } else {
    text = MapColor(1);
  }
  const uint8_t shadow = MapColor(6);
  const int faceW = std::max(w - 1, 1);
  const int faceRows = std::max(h - 1, 1);
  const int titleRow = (faceRows - 1) / 2;
  const int shift = down ? 1 : 0;

  for (int y = 0; y < faceRows; ++y) {
    TDrawBuffer b;
    b.MoveChar(0, ' ', shadow, w);
    b.MoveChar(shift, ' ', text, faceW);
    if (y == titleRow) {
      const int len = CStrLen(Title);
      const int indent = (Flags & bfLeftJust) ? 1 : std::max((faceW - len) / 2, 0);
      b.MoveCStr(shift + indent, Title, static_cast<uint16_t>(text | (shortcut << 8)));
    }
    if (!down && w > 1) b.MoveChar(w - 1, y == 0 ? kShadowTop : kShadowSide, shadow, 1);
    WriteLine(0, y, w, 1, b);
  }
  if (h > 1) {
    TDrawBuffer b;
    b.MoveChar(0, ' ', shadow, w);
    if (!down) b.MoveChar(1, kShadowBottom, shadow, w - 1);
    WriteLine(0, h - 1, w, 1, b);
  }
}

void TButton::SetState(uint16_t aState, bool enable) {
  const uint16_t old = State;
  TView::SetState(aState, enable);
  if (old == State) return;
  if ((aState & sfFocused) && !(Flags & bfDefault)) MakeDefault(enable);
  if (aState & (sfSelected | sfFocused | sfActive | sfDisabled)) DrawView();
}

void TButton::MakeDefault(bool enable) {
  if (AmDefault == enable) return;
  AmDefault = enable;
  Message(Owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
  DrawView();
}

void TButton::Press() {
  Message(Owner, evBroadcast, cmRecordHistory, nullptr);
  if (Flags & bfBroadcast)
    Message(Owner, evBroadcast, Command, this);
  else
    PutEvent(CommandEvent(Command, evCommand, this));
}

void TButton::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      if (State & sfDisabled) break;
      bool down = MouseInView(event.Where);
      DrawState(down);
      while (MouseEvent(event, evMouseMove | evMouseAuto)) {
        const bool inside = MouseInView(event.Where);
        if (inside != down) {
          down = inside;
          DrawState(down);
        }
      }
      // event is now the release.
      const bool released = MouseInView(event.Where);
      if (down) DrawView();
      if (released) Press();
      ClearEvent(event);
      break;
    }
    case evKeyDown: {
      if (State & sfDisabled) break;
      const bool postProcess = Owner && Owner->Phase == phPostProcess;
      const bool space =
          (State & sfFocused) && event.CharCode == ' ' && !(event.ShiftState & kbAltShift);
      if (space || IsHotKey(event, HotKey(Title), postProcess)) {
        Press();
        ClearEvent(event);
      }
      break;
    }
    case evBroadcast:
      switch (event.Command) {
        case cmDefault:
          if (AmDefault && !(State & sfDisabled)) {
            Press();
            ClearEvent(event);
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          if ((Flags & bfDefault) && event.InfoPtr != this) {
            AmDefault = event.Command == cmReleaseDefault;
            DrawView();
          }
          break;
        case cmCommandSetChanged: {
          const bool disabled = !CommandEnabled(Command);
          if (disabled != GetState(sfDisabled)) SetState(sfDisabled, disabled);
          break;
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
}

}  // namespace tv
