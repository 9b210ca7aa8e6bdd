// TWindow: a framed group on the desktop that the user moves, resizes, zooms, closes and
// selects by number, as its Flags allow.
//
// Rules:
// - The frame is the window's first (backmost) subview and covers the whole window; the
//   views inserted later (scroll bars, the interior view) lie on top of it.
// - Selecting a window makes it active: its frame turns double-lined and the window
//   commands (cmNext, cmPrev and cmClose, cmZoom, cmResize as Flags allow) are enabled; they
//   are disabled again when it is deselected.
// - Close removes the window from its owner at once but destroys it only when the event
//   loop is back at the top (DestroyClosedWindows), because a window usually closes itself
//   from inside its own HandleEvent, with callers up the stack still holding it.
#pragma once

#include <cstdint>
#include <string>

#include "tv/core/group.h"

namespace tv {

class TFrame;
class TScrollBar;

// TWindow::Flags
enum : uint8_t { wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08 };
// TWindow::Palette
enum : int { wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2 };
// StandardScrollBar options.
enum : uint16_t { sbHorizontal = 0x0000, sbVertical = 0x0001, sbHandleKeyboard = 0x0002 };
// Window numbers that Alt-1 .. Alt-9 reach; other windows are not numbered.
enum : int { wnNoNumber = 0 };

class TWindow : public TGroup {
 public:
  // title is cp866 text.
  TWindow(const TRect& bounds, std::string title, int number);

  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;
  void SizeLimits(TPoint& min, TPoint& max) override;
  // A window grows with its owner in proportion (gfGrowRel), always from where it was last
  // placed (made, moved, resized or zoomed) and the owner's size then, never from the last
  // scaled bounds: rounding does not pile up, and any run of sizes that ends at the size
  // where it was placed puts it back there exactly.
  void CalcBounds(TRect& bounds, TPoint delta) override;

  // Removes and (later) destroys the window if Valid(cmClose) agrees. The flags are not
  // asked here: they govern the user's close command, not the program's own closing.
  virtual void Close();
  // Toggles between filling the owner and the bounds it had before (ZoomRect).
  virtual void Zoom();
  bool Zoomed() const;
  // The title as the frame shows it, at most maxSize characters.
  virtual std::string GetTitle(int maxSize) const;
  // A scroll bar on the right edge (sbVertical) or the bottom edge, inserted and returned.
  TScrollBar* StandardScrollBar(uint16_t options);

  static TFrame* InitFrame(TRect r);

  uint8_t Flags = wfMove | wfGrow | wfClose | wfZoom;
  TRect ZoomRect;
  int Number = wnNoNumber;
  int Palette = wpBlueWindow;
  TFrame* Frame = nullptr;
  std::string Title;

  // Smallest size the user can make a window.
  static TPoint MinWinSize;

 private:
  bool Placed_ = false;
  TRect PlacedBounds_;
  TPoint PlacedOwnerSize_;
  // What the last scaling gave: bounds that differ mean the window was placed anew since.
  TRect ScaledBounds_;
};

// Destroys the windows closed since the last call. The event loop calls it between events;
// the desktop does so too on every keyboard, mouse or command event and when it goes.
void DestroyClosedWindows();

}  // namespace tv
