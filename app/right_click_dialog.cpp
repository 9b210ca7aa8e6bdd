#include "app/right_click_dialog.h"

#include <utility>

#include "tv/frame.h"

namespace kalmir {

TRightClickDialog::TRightClickDialog(const tv::TRect& bounds, std::string title)
    : tv::TDialog(bounds, std::move(title)) {}

void TRightClickDialog::HandleEvent(tv::TEvent& event) {
  const bool rightPress = event.What == tv::evMouseDown && event.Buttons == tv::mbRightButton;
  // The frame is no control, but it takes a press on the title row with any button to move
  // the dialog; a right press there cancels like one on the background.
  if (rightPress && Frame &&
      FirstThat([&](tv::TView* v) { return v->ContainsMouse(event); }) == Frame) {
    EndModal(tv::cmCancel);
    ClearEvent(event);
    return;
  }
  tv::TDialog::HandleEvent(event);
  // Whatever the controls left: they had the first chance at the press.
  if (event.What == tv::evMouseDown && event.Buttons == tv::mbRightButton) {
    EndModal(tv::cmCancel);
    ClearEvent(event);
  }
}

}  // namespace kalmir
