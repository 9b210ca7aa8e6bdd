// TLabel: the caption of a control. It names the control it is linked to and hands the
// focus to it: when clicked, on Alt plus its highlighted letter from anywhere in the
// dialog, and on the plain letter when the focused control left the key alone (labels see
// keys after the focused control, ofPostProcess). While the linked control has the focus,
// the label shows in its selected colour; it learns of focus changes from the
// cmReceivedFocus and cmReleasedFocus broadcasts. A label never takes the focus itself.
//
// The text is drawn from the label's second column, so that a label placed on the top
// line of a control's box (ofFramed) reads as the box's title.
#pragma once

#include <string>
#include <string_view>

#include "tv/core/view.h"

namespace tv {

class TLabel : public TView {
 public:
  // text is cp866 with an optional "~" highlight; link may be nullptr (a plain caption).
  TLabel(const TRect& bounds, std::string_view text, TView* link);

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  std::string Text;
  TView* Link;

 private:
  void FocusLink(TEvent& event);
};

}  // namespace tv
