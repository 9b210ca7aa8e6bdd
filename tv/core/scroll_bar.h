// TScrollBar: a value in [Min, Max] shown as a thumb between two arrows. It is vertical
// when it is one column wide, horizontal otherwise.
//
// Every change of Value goes through ScrollDraw, which redraws the bar and tells the owner
// with the broadcast cmScrollBarChanged (InfoPtr = the bar); that is how a scroller follows
// its bars. A press on the bar first broadcasts cmScrollBarClicked.
//
// The bar is not selectable, so it sees keys only when its owner hands them over: a window
// makes it a post-processor (ofPostProcess) for sbHandleKeyboard, and then it acts on the
// keys the focused view left. A key it acts on is consumed even when Value stays put (Up
// at Min), so that the key does not travel on.
#pragma once

#include "tv/core/view.h"

namespace tv {

class TScrollBar : public TView {
 public:
  explicit TScrollBar(const TRect& bounds);

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  // Sets everything at once; Max below Min is raised to Min and Value is kept inside.
  void SetParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep);
  void SetValue(int aValue) { SetParams(aValue, Min, Max, PgStep, ArStep); }

  // Redraws and announces the new Value to the owner.
  virtual void ScrollDraw();

  bool Vertical() const { return Size.X == 1; }

  int Value = 0;
  int Min = 0;
  int Max = 0;
  int PgStep = 1;
  int ArStep = 1;

 private:
  enum TPart {
    partNone,
    partArrowBack,
    partArrowForward,
    partPageBack,
    partPageForward,
    partThumb
  };
  int Length() const { return Vertical() ? Size.Y : Size.X; }
  // Position of the thumb along the bar (1 .. Length() - 2).
  int ThumbPos() const;
  // The value a thumb at pos stands for.
  int ValueAt(int pos) const;
  TPart PartAt(TPoint local) const;
  int StepOf(TPart part) const;
};

}  // namespace tv
