// The download: fetches the caller-ID unit's whole call memory, a 694-byte image, over the
// serial line set up by InitPort, checks its sum and hands its new calls (image_decoder.h) to
// the call sink.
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
//   check byte matches                             Decoded: the new calls are appended
//   ... and a new call has a clock no unit shows   the image is fetched again, below
//   the program is asked to end meanwhile          Interrupted (platform/process/process_end.h)
//
// A new call (one the log does not hold yet) with an hour above 23, a minute above 59, a day
// above 31 or a month above 12 is either noise that passed the 8-bit sum by chance (one image
// in 256) or an entry the unit really holds, which stays there until 99 newer calls push it
// out. Noise does not repeat itself byte for byte, so the image is fetched again, each time
// by the same exchange, at most kMostFetches times in all:
//
//   the next image                                 outcome
//   the same byte for byte                         Decoded: the calls as they come, odd clock
//                                                  and all
//   another one (noise, or a call came meanwhile)  judged as the first one was
//   another one, and it was the last fetch         SumFailed: nothing is appended
//   not answered, or not whole                     LinkFailed
//
// Calls the log already holds are never looked at again, so a known odd entry costs nothing.
//
// The gap and the whole transfer are measured on the running timer, in its runs through its
// range (27.46 ms each), like the handshake, whose ticks the Linux backend's paced status
// reads turn into wall-clock time whatever arrives on the line.
//
// The download shows nothing; the program's message for each failure is the view side's
// (views/unitlink/download_report.h). imageBytes is emptied first and holds, afterwards, the
// last image fetched, whole (kept when the sum is refused), or nothing when the unit did not
// answer or stopped half-way. downloadBusy is set while the new calls are appended. Runs to
// completion, or to the first pass after an end was asked for.
#pragma once

#include <cstdint>
#include <string_view>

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
// The most exchanges one download makes: the first image and two repeats of it.
inline constexpr int kMostFetches = 3;

enum class TDownloadOutcome {
  Decoded,      // an image whose check byte matched gave its new calls to the sink
  LinkFailed,   // no unit answered, or it stopped half-way or was too slow
  SumFailed,    // the check byte did not match, or a new call in the image cannot be and no
                // repeat of it came; the image is kept but nothing is appended
  Interrupted,  // the program is to end; the image is dropped, nothing is told
};

// The word an outcome is known by to scripts and in the service's status: "decoded",
// "sum-failed", "link-failed", "interrupted".
std::string_view DownloadOutcomeWord(TDownloadOutcome outcome);

TDownloadOutcome Download(tv::TCollection& imageBytes, bool& downloadBusy, TCallSink& sink);

}  // namespace kalmir
