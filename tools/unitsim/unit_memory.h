// The call memory of the simulated caller-ID unit and the image it sends on request.
//
// The memory holds 99 entries of 7 bytes, entry 0 the newest call. The image is the 693 bytes
// of the entries in order followed by a check byte, the sum of the 693 bytes modulo 256.
//
//   byte  bits  meaning
//   b0    0-3   number digit 1      4-7  digit 2
//   b1    0-3   digit 3             4-7  digit 4
//   b2    0-3   digit 5             4-7  digit 6
//   b3    0-3   digit 7             4-7  category
//   b4    0-5   minutes
//   b5    0-2   day, low three bits 3-7  hours
//   b6    0-3   month               4-5  day, high two bits
//
// Digits and the category are 4-bit values of the alphabet "0123456789- P_AH" (10 is "-", an
// unknown digit; 11 is a space). An empty entry is seven spaces with a space for category and
// zero time and date.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace kalmir::unitsim {

inline constexpr std::string_view kDigitAlphabet = "0123456789- P_AH";
inline constexpr int kEntryCount = 99;
inline constexpr int kEntrySize = 7;
inline constexpr int kImageSize = kEntryCount * kEntrySize + 1;  // 694

using TEntry = std::array<uint8_t, kEntrySize>;

struct TUnitCall {
  std::string Number;  // 7 characters of the alphabet
  char Category = '1';
  int Day = 1, Month = 1, Hour = 0, Minute = 0;
};

// The 4-bit value of an alphabet character, or nothing.
std::optional<uint8_t> DigitValue(char c);

// Checks a call against what an entry can hold: seven alphabet characters, a category from the
// alphabet, day 0-31, month 0-15, hour 0-31, minute 0-63: done when the call is fine, else
// what is wrong with it.
text::TStatus CheckCall(const TUnitCall& call);

// The entry of a call that passes CheckCall.
TEntry EncodeEntry(const TUnitCall& call);

class TUnitMemory {
 public:
  TUnitMemory() { Clear(); }

  void Clear();
  // Stores a call as entry 0; the others move one place older and the oldest is lost.
  void Add(const TUnitCall& call);
  const TEntry& Entry(int index) const { return Entries[index]; }

  // The 694 bytes sent after the acknowledgement.
  std::vector<uint8_t> Image() const;

 private:
  std::array<TEntry, kEntryCount> Entries;
};

}  // namespace kalmir::unitsim
