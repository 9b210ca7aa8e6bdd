#include "tv/core/window.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tv/core/frame.h"
#include "tv/core/palettes.h"
#include "tv/core/scroll_bar.h"

namespace tv {

TPoint TWindow::MinWinSize = {16, 6};

namespace {

// Windows taken out of the tree by Close, waiting to be destroyed.
std::vector<TWindow*>& ClosedWindows() {
  static std::vector<TWindow*> closed;
  return closed;
}

}  // namespace

void DestroyClosedWindows() {
  auto& closed = ClosedWindows();
  while (!closed.empty()) {
    std::vector<TWindow*> batch;
    batch.swap(closed);
    for (TWindow* w : batch) delete w;
  }
}

TWindow::TWindow(const TRect& bounds, std::string title, int number)
    : TGroup(bounds), ZoomRect(GetBounds()), Number(number), Title(std::move(title)) {
  State |= sfShadow;
  Options |= ofSelectable | ofTopSelect;
  GrowMode = gfGrowAll | gfGrowRel;
  EventMask |= evBroadcast;
  Frame = InitFrame(GetExtent());
  if (Frame) Insert(Frame);
}

TFrame* TWindow::InitFrame(TRect r) { return new TFrame(r); }

TPalette TWindow::GetPalette() const {
  switch (Palette) {
    case wpCyanWindow:
      return CCyanWindow;
    case wpGrayWindow:
      return CGrayWindow;
    default:
      return CBlueWindow;
  }
}

std::string TWindow::GetTitle(int maxSize) const {
  if (maxSize <= 0) return {};
  return Title.substr(0, static_cast<std::size_t>(maxSize));
}

bool TWindow::Zoomed() const { return Owner && GetBounds() == Owner->GetExtent(); }

void TWindow::Zoom() {
  if (!Owner) return;
  const TRect full = Owner->GetExtent();
  if (GetBounds() != full) {
    ZoomRect = GetBounds();
    Locate(full);
  } else {
    Locate(ZoomRect);
  }
  // The icon shows which way the next zoom goes.
  if (Frame) Frame->DrawView();
}

void TWindow::Close() {
  if (!Valid(cmClose)) return;
  if (Owner) Owner->Delete(this);
  ClosedWindows().push_back(this);
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) {
  TGroup::SizeLimits(min, max);
  min = MinWinSize;
}

void TWindow::CalcBounds(TRect& bounds, TPoint delta) {
  if (!(GrowMode & gfGrowRel) || !Owner) {
    TGroup::CalcBounds(bounds, delta);
    return;
  }
  const TPoint now = Owner->Size;
  if (!Placed_ || GetBounds() != ScaledBounds_) {
    Placed_ = true;
    PlacedBounds_ = GetBounds();
    PlacedOwnerSize_ = now - delta;
  }
  auto scale = [](int v, int to, int from) {
    return from > 0 ? static_cast<int>((int64_t{v} * to + from / 2) / from) : v;
  };
  bounds = PlacedBounds_;
  const TPoint from = PlacedOwnerSize_;
  if (GrowMode & gfGrowLoX) bounds.A.X = scale(bounds.A.X, now.X, from.X);
  if (GrowMode & gfGrowLoY) bounds.A.Y = scale(bounds.A.Y, now.Y, from.Y);
  if (GrowMode & gfGrowHiX) bounds.B.X = scale(bounds.B.X, now.X, from.X);
  if (GrowMode & gfGrowHiY) bounds.B.Y = scale(bounds.B.Y, now.Y, from.Y);
  TPoint minSize, maxSize;
  SizeLimits(minSize, maxSize);
  bounds.B.X = bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, minSize.X, maxSize.X);
  bounds.B.Y = bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, minSize.Y, maxSize.Y);
  ScaledBounds_ = bounds;
}

TScrollBar* TWindow::StandardScrollBar(uint16_t options) {
  const TRect r = GetExtent();
  TRect bounds = (options & sbVertical) ? TRect(r.B.X - 1, r.A.Y + 1, r.B.X, r.B.Y - 1)
                                        : TRect(r.A.X + 2, r.B.Y - 1, r.B.X - 2, r.B.Y);
  auto* bar = new TScrollBar(bounds);
  if (options & sbHandleKeyboard) bar->Options |= ofPostProcess;
  Insert(bar);
  return bar;
}

void TWindow::SetState(uint16_t aState, bool enable) {
  TGroup::SetState(aState, enable);
  if (!(aState & sfSelected)) return;
  SetState(sfActive, enable);
  if (Frame) Frame->DrawView();
  TCommandSet commands{cmNext, cmPrev};
  if (Flags & wfClose) commands.Enable(cmClose);
  if (Flags & wfZoom) commands.Enable(cmZoom);
  if (Flags & (wfMove | wfGrow)) commands.Enable(cmResize);
  if (enable)
    EnableCommands(commands);
  else
    DisableCommands(commands);
}

void TWindow::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  const bool forMe = event.InfoPtr == nullptr || event.InfoPtr == this;
  if (event.What == evCommand) {
    switch (event.Command) {
      case cmResize:
        if ((Flags & (wfMove | wfGrow)) && Owner) {
          TPoint min, max;
          SizeLimits(min, max);
          const uint8_t mode = static_cast<uint8_t>(DragMode | ((Flags & wfMove) ? dmDragMove : 0) |
                                                    ((Flags & wfGrow) ? dmDragGrow : 0));
          DragView(event, mode, Owner->GetExtent(), min, max);
          ClearEvent(event);
        }
        break;
      case cmClose:
        if ((Flags & wfClose) && forMe) {
          ClearEvent(event);
          if (State & sfModal) {
            // A modal window cannot go while its loop runs: it ends the loop instead.
            PutEvent(CommandEvent(cmCancel));
          } else {
            Close();
          }
        }
        break;
      case cmZoom:
        if ((Flags & wfZoom) && forMe) {
          Zoom();
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  } else if (event.What == evKeyDown) {
    if (event.KeyCode == kbTab) {
      SelectNext(true);
      ClearEvent(event);
    } else if (event.KeyCode == kbShiftTab) {
      SelectNext(false);
      ClearEvent(event);
    }
  } else if (event.What == evBroadcast && event.Command == cmSelectWindowNum &&
             Number != wnNoNumber &&
             event.InfoPtr == reinterpret_cast<void*>(static_cast<intptr_t>(Number)) &&
             (Options & ofSelectable)) {
    Select();
    ClearEvent(event);
  }
}

}  // namespace tv
