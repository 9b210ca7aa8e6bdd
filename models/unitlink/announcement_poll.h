// The look at the serial port that the idle pass takes once each time: whether the unit has
// announced a call on its own.
#pragma once

#include <functional>

namespace kalmir {

// When a byte is waiting at the UART it is taken, and if it is the unit's announcement 0xBE,
// download runs and a true result is followed by the Beep. Any other byte is dropped. Touches
// no address while no port is set up.
void PollUnit(const std::function<bool()>& download);

}  // namespace kalmir
