// Turns a checked memory image of the caller-ID unit into call records: the calls that the call
// log does not hold yet, oldest first, leaving out the kinds of numbers the settings say not to
// keep. They go to a call sink (models/calllog/call_sink.h), which appends them and tells the
// windows, or whoever else shows the log.
//
// One entry, 7 bytes b0 .. b6, bit 0 the lowest:
//
//   byte  bits  meaning                  byte  bits  meaning
//   b0    0-3   number digit 1           b4    0-5   minutes 0..63     (6-7 unused)
//   b0    4-7   digit 2                  b5    0-2   day, low three bits
//   b1    0-3   digit 3                  b5    3-7   hours 0..31
//   b1    4-7   digit 4                  b6    0-3   month 0..15
//   b2    0-3   digit 5                  b6    4-5   day, high two bits (day 0..31)
//   b2    4-7   digit 6                  b6    6-7   unused
//   b3    0-3   digit 7
//   b3    4-7   category
//
// Digits and the category are 4-bit values of the alphabet "0123456789- P_AH": "-" is a digit
// the unit did not identify, a number of seven spaces an empty entry. Values are written as
// they come. Only a call about to be appended has its clock looked at: hours above 23,
// minutes above 59, a day above 31 or a month above 12 cannot come from a unit's clock, so
// NewCalls tells the download of such a call, which then fetches the image again to see
// whether the unit holds it or the line made it up (download.h). Zeros are not odd: a unit
// whose clock was never set sends them.
//
// The decoder reads Settings.RememberFlags and the global CallLogFile. A failing file operation
// is the run-time I/O stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/calllog/call_record.h"
#include "tv/base/collection.h"

namespace kalmir {

class TCallSink;

// The character of a 4-bit value (the high bits of value are ignored).
char NibbleChar(uint8_t value);

// " 0" .. " 9" become "00" .. "09"; any other text is left as it is.
void ZeroPad(std::string& s);

// The call of entry e (0 .. 98) of the image: Number of 7 characters, Category of one,
// Date "DD.MM" (day zero-padded, month space-padded), Time "HH:MM" (hours space-padded,
// minutes zero-padded).
TCallRecord DecodeEntry(const tv::TCollection& image, int e);

// True when the settings say not to keep the call: a number of seven "-" unless bit 0 of
// RememberFlags is set, a number mixing "-" with other characters unless bit 1 is.
bool SkipEntry(const TCallRecord& rec);

// True when one of the last 99 records of the call log (all of them in a shorter log) is the
// same call: equal Number, Date and Time, whatever the Category.
bool CallLogged(const TCallRecord& rec);

// True when the clock of entry e is one a unit can show: hours 0..23, minutes 0..59, day
// 0..31, month 0..12.
bool EntryClockPossible(const tv::TCollection& image, int e);

// The calls of the image (at least 693 bytes) that are new to the call log, oldest first,
// without those SkipEntry leaves out and those of an empty number (seven spaces). When
// impossible is given, it tells whether one of them has a clock no unit shows.
//
// Which entries are new: the newer ones than the first entry, from entry 0 on, that the log
// already holds; all 99 when none is held. An empty log takes entries 97 .. 0 and never the
// oldest slot, entry 98.
std::vector<TCallRecord> NewCalls(const tv::TCollection& image, bool* impossible = nullptr);

// Gives the new calls of the image to sink as they come, odd clocks and all, once, also when
// there are none, so that the windows are brought up to date after every download.
// downloadBusy is false when it returns.
void DecodeImage(const tv::TCollection& image, bool& downloadBusy, TCallSink& sink);

}  // namespace kalmir
