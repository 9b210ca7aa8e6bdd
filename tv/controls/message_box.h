// Message boxes: a small modal dialog on the desktop with a centred text and a row of
// buttons, for errors, warnings, information and questions.
//
// options combines one kind (the low two bits choose the title "Warning", "Error",
// "Information" or "Confirm") with the buttons to offer ("~Y~es", "~N~o", "O~K~",
// "Cancel", always in that order, centred in a row at the bottom). The first button is the
// default and has the focus. The result is the command of the pressed button (cmYes, cmNo,
// cmOK, cmCancel); Esc and the close icon give cmCancel whatever the buttons. Without a
// desktop there is nobody to ask, and the answer is cmCancel.
#pragma once

#include <cstdint>
#include <string_view>

#include "tv/core/geometry.h"

namespace tv {

class TDialog;

enum : uint16_t {
  mfWarning = 0x0000,
  mfError = 0x0001,
  mfInformation = 0x0002,
  mfConfirmation = 0x0003,
  mfYesButton = 0x0100,
  mfNoButton = 0x0200,
  mfOKButton = 0x0400,
  mfCancelButton = 0x0800,
  mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton,
  mfOKCancel = mfOKButton | mfCancelButton,
};

// msg is cp866; character 13 starts a new line (only the first line is centred). The box is
// 40 x 9, centred on the desktop.
uint16_t MessageBox(std::string_view msg, uint16_t options);
// The same in the rectangle r, in desktop coordinates.
uint16_t MessageBoxRect(const TRect& r, std::string_view msg, uint16_t options);
// The same in a box width columns wide (at most the desktop's) and as tall as its text needs,
// centred on the desktop: for texts longer than the usual box holds.
uint16_t MessageBoxFit(int width, std::string_view msg, uint16_t options);

// The box of MessageBoxRect, made but not shown, for a caller that runs it itself
// (Desktop->ExecView) and may need to end it early (EndModal); the caller deletes it.
// nullptr without a desktop.
TDialog* NewMessageBox(const TRect& r, std::string_view msg, uint16_t options);
// The box of MessageBox, likewise.
TDialog* NewMessageBox(std::string_view msg, uint16_t options);

}  // namespace tv
