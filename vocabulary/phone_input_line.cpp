#include "vocabulary/phone_input_line.h"

#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"

namespace kalmir {

using namespace tv::literals;

TCharSet PhoneChars() {
  TCharSet set;
  set.set('-');
  for (char c = '0'; c <= '9'; ++c) set.set(static_cast<unsigned char>(c));
  return set;
}

TPhoneInputLine::TPhoneInputLine(const tv::TRect& bounds, int maxLen, const TCharSet& validChars)
    : tv::TInputLine(bounds, maxLen), ValidChars(validChars) {}

void TPhoneInputLine::HandleEvent(tv::TEvent& event) {
  // Control characters stay editing keys; only printable ones are filtered.
  if (event.What == tv::evKeyDown && event.CharCode >= 28 && !ValidChars.test(event.CharCode)) {
    ClearEvent(event);
    return;
  }
  tv::TInputLine::HandleEvent(event);
}

bool TPhoneInputLine::Valid(uint16_t command) {
  if (command != tv::cmCancel && command != tv::cmValid && Data.empty()) {
    Select();
    tv::MessageBoxRect(tv::TRect(17, 8, 60, 15), "Поле \"Телефон\" должно быть заполнено"_cp,
                       tv::mfError | tv::mfOKButton);
    return false;
  }
  return tv::TInputLine::Valid(command);
}

}  // namespace kalmir
