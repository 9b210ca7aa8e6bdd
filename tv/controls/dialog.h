// TDialog: a grey window of controls that usually runs modally (ExecView) and ends with the
// command of the button the user pressed.
//
// Rules:
// - The user may move it and close it (close icon), but not resize or zoom it.
// - Esc gives cmCancel, the close icon gives cmCancel while modal, Enter broadcasts
//   cmDefault so that the default button presses itself. While modal, the commands cmOK,
//   cmCancel, cmYes and cmNo end the dialog with that command; the modal loop then asks
//   Valid(command) and keeps the dialog open while it is refused.
// - Valid(cmCancel) is always true: cancelling never depends on the controls.
// - A subview with ofFramed gets a single-line box one cell outside its bounds, drawn on
//   the dialog's background: a label may sit on the box's top line as its title.
#pragma once

#include <string_view>

#include "tv/core/window.h"

namespace tv {

class TDialog : public TWindow {
 public:
  // title is cp866 text.
  TDialog(const TRect& bounds, std::string_view title);

  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  bool Valid(uint16_t command) override;
};

}  // namespace tv
