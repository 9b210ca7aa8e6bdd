#include "tv/core/frame.h"

#include <algorithm>
#include <string>

#include "tv/core/group.h"
#include "tv/core/palettes.h"
#include "tv/core/window.h"

namespace tv {

namespace {

// Border glyphs in code page 866: top-left, horizontal, top-right, vertical, bottom-left,
// bottom-right.
struct TBorder {
  char TL, H, TR, V, BL, BR;
};
constexpr TBorder kDouble{'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC'};
constexpr TBorder kSingle{'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9'};

constexpr char kCloseGlyph = '\xFE';   // the square in "[■]"
constexpr char kZoomGlyph = '\x18';    // up arrow: zoom
constexpr char kUnzoomGlyph = '\x12';  // up-down arrow: back to the old bounds
constexpr char kGrowH = '\xC4';        // the resize mark: a single-line corner
constexpr char kGrowCorner = '\xD9';

// The icons take three cells; a window narrower than this shows none.
constexpr int kMinWidthForIcons = 12;

}  // namespace

TFrame::TFrame(const TRect& bounds) : TView(bounds) { GrowMode = gfGrowHiX | gfGrowHiY; }

TPalette TFrame::GetPalette() const { return CFrame; }

void TFrame::SetState(uint16_t aState, bool enable) {
  const uint16_t old = State;
  TView::SetState(aState, enable);
  if ((aState & (sfActive | sfDragging)) && old != State) DrawView();
}

void TFrame::Draw() {
  const int w = Size.X;
  const int h = Size.Y;
  if (w <= 0 || h <= 0) return;
  const auto* win = dynamic_cast<const TWindow*>(Owner);
  const bool active = Owner ? Owner->GetState(sfActive) : GetState(sfActive);
  const bool dragging = Owner && Owner->GetState(sfDragging);
  const uint8_t flags = win ? win->Flags : 0;
  const TBorder& line = active && !dragging ? kDouble : kSingle;
  const uint8_t frameAttr = MapColor(active ? 3 : 1);
  const uint8_t titleAttr = MapColor(active ? 4 : 2);
  const uint8_t iconAttr = MapColor(5);
  const bool icons = active && !dragging && w >= kMinWidthForIcons;

  TDrawBuffer b;
  // Top line: corners, title, number, icons.
  b.MoveChar(0, line.H, frameAttr, w);
  b.MoveChar(0, line.TL, frameAttr, 1);
  if (w > 1) b.MoveChar(w - 1, line.TR, frameAttr, 1);
  const bool numbered = win && win->Number >= 1 && win->Number <= 9;
  const bool zoomFlag = (flags & wfZoom) && w >= kMinWidthForIcons;
  // The number stays put whether or not the zoom icon is showing.
  const int numberX = w - (zoomFlag ? 7 : 3);
  if (win) {
    // The title is centred on the whole line and keeps clear of the icons and the number
    // on either side, whether or not the icons are showing.
    const int leftLimit = (flags & wfClose) && w >= kMinWidthForIcons ? CloseIconX + 3 : 1;
    const int rightLimit = numbered ? numberX : zoomFlag ? ZoomIconX() : w - 1;
    const int margin = std::max(leftLimit, w - rightLimit);
    const int room = w - 2 * margin;
    if (room >= 3) {
      const std::string title = win->GetTitle(room - 2);
      if (!title.empty()) {
        const std::string text = " " + title + " ";
        b.MoveStr((w - static_cast<int>(text.size())) / 2, text, titleAttr);
      }
    }
  }
  if (numbered && numberX > 0)
    b.MoveChar(numberX, static_cast<char>('0' + win->Number), frameAttr, 1);
  if (icons && (flags & wfClose)) {
    b.MoveStr(CloseIconX, "[ ]", frameAttr);
    b.MoveChar(CloseIconX + 1, kCloseGlyph, iconAttr, 1);
  }
  if (icons && (flags & wfZoom)) {
    b.MoveStr(ZoomIconX(), "[ ]", frameAttr);
    b.MoveChar(ZoomIconX() + 1, win && win->Zoomed() ? kUnzoomGlyph : kZoomGlyph, iconAttr, 1);
  }
  WriteLine(0, 0, w, 1, b);
  if (h == 1) return;

  // Sides and the blank interior.
  b.MoveChar(0, ' ', frameAttr, w);
  b.MoveChar(0, line.V, frameAttr, 1);
  if (w > 1) b.MoveChar(w - 1, line.V, frameAttr, 1);
  if (h > 2) WriteLine(0, 1, w, h - 2, b);

  // Bottom line.
  b.MoveChar(0, line.H, frameAttr, w);
  b.MoveChar(0, line.BL, frameAttr, 1);
  if (w > 1) b.MoveChar(w - 1, line.BR, frameAttr, 1);
  if (icons && (flags & wfGrow)) {
    b.MoveChar(w - 2, kGrowH, iconAttr, 1);
    b.MoveChar(w - 1, kGrowCorner, iconAttr, 1);
  }
  WriteLine(0, h - 1, w, 1, b);
}

void TFrame::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What != evMouseDown) return;
  auto* win = dynamic_cast<TWindow*>(Owner);
  if (!win) return;
  const TPoint p = MakeLocal(event.Where);
  const bool active = win->GetState(sfActive);
  const bool icons = active && Size.X >= kMinWidthForIcons;
  auto post = [&](uint16_t command) {
    TEvent e = CommandEvent(command, evCommand, win);
    PutEvent(e);
    ClearEvent(event);
  };
  auto drag = [&](uint8_t mode) {
    TPoint min, max;
    win->SizeLimits(min, max);
    const TRect limits = win->Owner ? win->Owner->GetExtent() : win->GetBounds();
    win->DragView(event, win->DragMode | mode, limits, min, max);
    ClearEvent(event);
  };
  if (p.Y == 0) {
    if (icons && (win->Flags & wfClose) && p.X >= CloseIconX && p.X < CloseIconX + 3) {
      post(cmClose);
    } else if (icons && (win->Flags & wfZoom) && p.X >= ZoomIconX() && p.X < ZoomIconX() + 3) {
      post(cmZoom);
    } else if (event.Double && (win->Flags & wfZoom)) {
      post(cmZoom);
    } else if (win->Flags & wfMove) {
      drag(dmDragMove);
    }
  } else if (p.Y == Size.Y - 1 && p.X >= Size.X - 2 && (win->Flags & wfGrow) && active) {
    drag(dmDragGrow);
  }
}

}  // namespace tv
