#include "vocabulary/right_click_dialog.h"

#include <utility>

namespace kalmir {

TRightClickDialog::TRightClickDialog(const tv::TRect& bounds, std::string title)
    : tv::TDialog(bounds, std::move(title)) {}

void TRightClickDialog::HandleEvent(tv::TEvent& event) {
  tv::TDialog::HandleEvent(event);
  // Whatever the controls left: they had the first chance at the press. The dialog's frame
  // takes only left presses, so a right press on the title row comes through too.
  if (event.What == tv::evMouseDown && event.Buttons == tv::mbRightButton) {
    EndModal(tv::cmCancel);
    ClearEvent(event);
  }
}

}  // namespace kalmir
