// TScroller: a view onto a larger virtual area. Delta is the position of the view's top-left
// cell in that area, Limit the area's size. Scroll bars are optional and owned by the same
// group as the scroller (usually its window); the scroller only points at them.
//
// The bars are the source of truth for the position: SetLimit and ScrollTo set the bars,
// and the scroller follows the broadcast cmScrollBarChanged (Delta takes the bars' values,
// and the view is redrawn). So a bar that clamps its value on a new range moves the view
// too, and nothing else changes Delta behind a bar's back. An axis without a bar keeps its
// Delta unless ScrollTo sets it.
//
// The bars are shown while the scroller is the selected view of an active window and hidden
// otherwise, as a passive window shows only its frame.
#pragma once

#include "tv/core/scroll_bar.h"
#include "tv/core/view.h"

namespace tv {

class TScroller : public TView {
 public:
  TScroller(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar);

  void ChangeBounds(const TRect& bounds) override;
  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;

  // Delta := the bars' values; redraws when that changed.
  virtual void ScrollDraw();
  void ScrollTo(int x, int y);
  // Sets Limit and the bars' ranges and steps for the current size: range 0 .. Limit - Size,
  // page Size - 1, arrow 1, value Delta (clamped by the bar).
  void SetLimit(int x, int y);

  TScrollBar* HScrollBar = nullptr;
  TScrollBar* VScrollBar = nullptr;
  TPoint Delta;
  TPoint Limit;
  // For a list read from its end (a log that opens on its newest rows): while it shows its
  // last rows, or all of them, it goes on showing its last rows when its size changes, so
  // that a taller window and the same window again leave it where it opened.
  bool KeepsToTheEnd = false;

 private:
  // The bar, if it is still a live sibling (the owner may be tearing its subviews down).
  TScrollBar* Sibling(TScrollBar* bar) const;
  void ShowBars();
};

}  // namespace tv
