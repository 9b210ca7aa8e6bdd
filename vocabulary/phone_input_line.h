// TPhoneInputLine: an input line for a telephone number or a number mask. It lets through
// only the printable characters of ValidChars, and it refuses to let its dialog end while it
// is empty, unless the dialog is being cancelled.
//
// Keys: a key without a character (arrows, Home, End, Del, Ins, function and Alt keys) and a
// control character below 28 (Backspace, Tab, Enter, Esc among them) go to the input line
// as usual; any other character is swallowed unless it is in ValidChars. A space is a
// character like the others.
//
// Refusal: on any command but cmCancel and cmValid an empty line takes the focus, the box
// "Поле "Телефон" должно быть заполнено" is shown over the dialog, and the answer is no, so
// the dialog stays open with everything typed so far. The mask dialog shares the class and
// therefore the wording.
#pragma once

#include <bitset>
#include <cstdint>

#include "tv/controls/input_line.h"

namespace kalmir {

// One bit per cp866 character code.
using TCharSet = std::bitset<256>;

// "-" and the digits "0" to "9": what a phone number is typed from.
TCharSet PhoneChars();

class TPhoneInputLine : public tv::TInputLine {
 public:
  TPhoneInputLine(const tv::TRect& bounds, int maxLen, const TCharSet& validChars);

  void HandleEvent(tv::TEvent& event) override;
  bool Valid(uint16_t command) override;

  TCharSet ValidChars;
};

}  // namespace kalmir
