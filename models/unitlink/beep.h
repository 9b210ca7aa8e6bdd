// The alert that a call came in: twenty tones of 50 ms without a pause, alternately 800 Hz and
// 1000 Hz, about a second in all, through the platform speaker. Holds the program meanwhile.
#pragma once

namespace kalmir {

void Beep();

}  // namespace kalmir
