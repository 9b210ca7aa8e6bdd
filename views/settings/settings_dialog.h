// The settings dialog "Установки": the COM port, which kinds of calls are kept, the two
// options and the default phone book file name, edited in the global Settings.
//
// Data: the dialog transfers the first 85 bytes of TSettingsRec, in the insertion order of
// its data-carrying controls:
//   offset  control                                  field
//        0  radio buttons COM1..COM4 (the index)     PortIndex
//        2  check boxes, item n = bit n              RememberFlags
//        4  check boxes, item n = bit n              Options
//        6  input line: length byte + 78 characters  DefaultBookName
// Offset 85 (the 79th name character) and Reserved are never touched by the transfer, so
// they keep what was read from the file; a stored name longer than 78 characters shows its
// first 78. A PortIndex that names no COM port shows no selected button and comes back
// unchanged unless the user picks one; check-box bits above bit 1 come back as they went in.
//
// The buttons stand left to right as OK, Cancel, Default, Help but are inserted, and so
// visited by Tab, in the order OK, Default, Help, Cancel. As in every dialog, the control
// inserted last, Cancel, has the focus when the dialog opens (so Enter then cancels; OK is
// Alt-O), and Tab goes on from it to the port buttons.
#pragma once

#include <cstddef>

#include "tv/controls/dialog.h"

namespace kalmir {

// The bytes of TSettingsRec that the dialog's controls carry.
inline constexpr std::size_t kSettingsDialogDataSize = 85;

class TSettingsDialog : public tv::TDialog {
 public:
  using tv::TDialog::TDialog;

  // A press of the right button alone cancels the dialog before any control sees it (the
  // dialog is modal, so the press may be anywhere on the screen). The "Default" button's
  // command puts the defaults into Settings itself at once and reloads the controls from it;
  // the command then goes on to the usual dialog handling.
  void HandleEvent(tv::TEvent& event) override;
};

struct TSettingsRec;

// The name line shows only the first 78 characters of a longer stored name; when the user
// leaves them as they were, the stored name is kept whole instead of losing its last
// character (which would make the next start look for another phone book file).
void KeepUntouchedLongName(const TSettingsRec& before, TSettingsRec& after);

// A new settings dialog with its twelve controls, centred where it is inserted, help
// context hcSettingsDialog (28). The caller loads and runs it.
TSettingsDialog* MakeSettingsDialog();

}  // namespace kalmir
