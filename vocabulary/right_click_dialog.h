// TRightClickDialog: the dialog of the program's small modal boxes (the About box, the mask
// dialog, the record dialog). It is a TDialog in every respect but one: a press of the right
// mouse button alone that no control took ends the dialog with cmCancel. A modal dialog sees
// every event, so the press may fall on its background, on its frame or anywhere outside it.
// A press of both buttons together does not count.
//
// It belongs to the program's vocabulary because the application, the phone book and the call
// log all build such dialogs.
#pragma once

#include <string>

#include "tv/controls/dialog.h"

namespace kalmir {

class TRightClickDialog : public tv::TDialog {
 public:
  // title is cp866 text.
  TRightClickDialog(const tv::TRect& bounds, std::string title);

  void HandleEvent(tv::TEvent& event) override;
};

}  // namespace kalmir
