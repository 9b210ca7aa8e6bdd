// The download: fetches the caller-ID unit's whole call memory, a 694-byte image, over the
// serial line set up by InitPort, checks its sum and hands it to the decoder.
//
// The exchange is polled. The request 0x00 is offered as fast as the transmitter takes it
// until the unit acknowledges with 0xEB (other bytes are dropped), or until the handshake's
// time-out: the 40000th timer tick (port_timer.h). The 694 image bytes follow at once, each
// taken from the UART, wrapped and stored before the next one arrives. Interrupts are masked
// and the timer gate is open from the handshake to the end of the transfer; after every exit
// both are back as they were.
//
//   outcome                               message box                        result
//   no line behind the port               "Ошибка связи с АОНом" (27,8)-(52,15)      false
//   no 0xEB before the time-out           "Ошибка связи с АОНом" (27,8)-(52,15)      false
//   a gap of about a second in the image  "Ошибка связи с АОНом" (27,8)-(52,15)      false
//   check byte differs from the sum       "Ошибка контрольной суммы" (25,8)-(54,15)  false
//   check byte matches                    none; the image is decoded             true
//
// imageBytes is emptied first and holds, afterwards, the whole image (kept when the sum is
// refused), or nothing when the unit did not answer or stopped half-way. downloadBusy is set
// while the image is being decoded. Runs to completion: no event is handled meanwhile, except
// inside its own message boxes.
#pragma once

#include <cstdint>

#include "tv/base/collection.h"

namespace kalmir {

inline constexpr uint8_t kUnitRequest = 0x00;
inline constexpr uint8_t kUnitAcknowledge = 0xEB;
inline constexpr uint8_t kUnitAnnounce = 0xBE;

// The longest silence allowed between two image bytes, in runs of timer channel 2 through
// its range (27.46 ms each): about one second.
inline constexpr int kImageGapRuns = 37;

bool Download(tv::TCollection& imageBytes, bool& downloadBusy);

}  // namespace kalmir
