#include "tools/unitsim/unit_memory.h"

#include <algorithm>

namespace kalmir::unitsim {
namespace {

constexpr uint8_t kSpace = 11;
constexpr TEntry kEmptyEntry = {kSpace | kSpace << 4,
                                kSpace | kSpace << 4,
                                kSpace | kSpace << 4,
                                kSpace | kSpace << 4,
                                0,
                                0,
                                0};

}  // namespace

std::optional<uint8_t> DigitValue(char c) {
  auto at = kDigitAlphabet.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<uint8_t>(at);
}

text::TStatus CheckCall(const TUnitCall& call) {
  if (call.Number.size() != 7) return text::Failure("the number must have 7 characters");
  for (char c : call.Number)
    if (!DigitValue(c)) return text::Failure(std::string("not a digit of the unit: '") + c + "'");
  if (!DigitValue(call.Category))
    return text::Failure("the category must be one character of 0-9 - P _ A H");
  if (call.Day < 0 || call.Day > 31) return text::Failure("day outside 0-31");
  if (call.Month < 0 || call.Month > 15) return text::Failure("month outside 0-15");
  if (call.Hour < 0 || call.Hour > 31) return text::Failure("hour outside 0-31");
  if (call.Minute < 0 || call.Minute > 63) return text::Failure("minute outside 0-63");
  return {};
}

TEntry EncodeEntry(const TUnitCall& call) {
  uint8_t d[7];
  for (int i = 0; i < 7; ++i) d[i] = DigitValue(call.Number[i]).value_or(kSpace);
  uint8_t category = DigitValue(call.Category).value_or(kSpace);
  return {
      static_cast<uint8_t>(d[0] | d[1] << 4),
      static_cast<uint8_t>(d[2] | d[3] << 4),
      static_cast<uint8_t>(d[4] | d[5] << 4),
      static_cast<uint8_t>(d[6] | category << 4),
      static_cast<uint8_t>(call.Minute & 0x3F),
      static_cast<uint8_t>((call.Day & 0x07) | (call.Hour & 0x1F) << 3),
      static_cast<uint8_t>((call.Month & 0x0F) | (call.Day >> 3 & 0x03) << 4),
  };
}

void TUnitMemory::Clear() { Entries.fill(kEmptyEntry); }

void TUnitMemory::Add(const TUnitCall& call) {
  std::move_backward(Entries.begin(), Entries.end() - 1, Entries.end());
  Entries[0] = EncodeEntry(call);
}

std::vector<uint8_t> TUnitMemory::Image() const {
  std::vector<uint8_t> image;
  image.reserve(kImageSize);
  uint8_t sum = 0;
  for (const TEntry& entry : Entries)
    for (uint8_t b : entry) {
      image.push_back(b);
      sum = static_cast<uint8_t>(sum + b);
    }
  image.push_back(sum);
  return image;
}

}  // namespace kalmir::unitsim
