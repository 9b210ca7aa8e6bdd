// The download: fetches the caller-ID unit's whole call memory, a 694-byte image, over the
// serial line set up by InitPort, checks its sum and hands it to the decoder, which gives the
// new calls to the call sink.
//
// The exchange is polled. The request 0x00 is offered as fast as the transmitter takes it
// until the unit acknowledges with 0xEB (other bytes are dropped), or until the handshake's
// time-out: the 40000th timer tick (port_timer.h). The 694 image bytes follow at once, each
// taken from the UART, wrapped and stored before the next one arrives. Interrupts are masked
// and the timer gate is open from the handshake to the end of the transfer; after every exit
// both are back as they were. A port without a line is set up again first (ReopenPort), so a
// device that came back is used at once.
//
//   what happened                                  outcome
//   no line behind the port                        LinkFailed
//   no 0xEB before the time-out                    LinkFailed
//   a gap of about a second in the image           LinkFailed
//   an image not whole after about three seconds   LinkFailed
//   check byte differs from the sum                SumFailed
//   a new call with a clock no unit shows          SumFailed: nothing is appended
//   check byte matches                             Decoded: the image is decoded
//   the program is asked to end meanwhile          Interrupted (platform/process_end.h)
//
// The gap and the whole transfer are measured on the running timer, in its runs through its
// range (27.46 ms each), like the handshake, whose ticks the Linux backend's paced status
// reads turn into wall-clock time whatever arrives on the line.
//
// The download shows nothing; the program's message for each failure is the view side's
// (views/unitlink/download_report.h). imageBytes is emptied first and holds, afterwards, the whole
// image (kept when the sum is refused), or nothing when the unit did not answer or stopped
// half-way. downloadBusy is set while the image is being decoded. Runs to completion, or to
// the first pass after an end was asked for.
#pragma once

#include <cstdint>

#include "tv/base/collection.h"

namespace kalmir {

class TCallSink;

inline constexpr uint8_t kUnitRequest = 0x00;
inline constexpr uint8_t kUnitAcknowledge = 0xEB;
inline constexpr uint8_t kUnitAnnounce = 0xBE;

// The longest silence allowed between two image bytes, in runs of timer channel 2 through
// its range (27.46 ms each): about one second.
inline constexpr int kImageGapRuns = 37;
// The longest the whole image may take, in the same runs: about three seconds, against 0.36 s
// on the wire.
inline constexpr int kImageRuns = 110;

enum class TDownloadOutcome {
  Decoded,      // an image whose check byte matched went to the decoder
  LinkFailed,   // no unit answered, or it stopped half-way or was too slow
  SumFailed,    // the check byte did not match, or a call in the image cannot be; the image
                // is kept but nothing is appended
  Interrupted,  // the program is to end; the image is dropped, nothing is told
};

TDownloadOutcome Download(tv::TCollection& imageBytes, bool& downloadBusy, TCallSink& sink);

}  // namespace kalmir
