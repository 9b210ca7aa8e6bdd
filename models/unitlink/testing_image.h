// Test support: memory images of the caller-ID unit built from readable calls, as the unit
// lays them out, the collection the download leaves them in, and a look at the clock of a
// call as the log holds it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "models/calllog/call_record.h"
#include "models/unitlink/byte_item.h"
#include "tv/base/collection.h"

namespace kalmir::fixtures {

struct TTestCall {
  std::string Number = "1234567";  // 7 characters of "0123456789- P_AH"
  char Category = '1';
  int Day = 1, Month = 1, Hour = 0, Minute = 0;
};

inline uint8_t DigitOf(char c) {
  constexpr std::string_view kAlphabet = "0123456789- P_AH";
  return static_cast<uint8_t>(kAlphabet.find(c));
}

inline std::array<uint8_t, kImageEntrySize> EntryOf(const TTestCall& call) {
  auto d = [&](int i) { return DigitOf(call.Number[static_cast<std::size_t>(i)]); };
  return {static_cast<uint8_t>(d(0) | d(1) << 4),
          static_cast<uint8_t>(d(2) | d(3) << 4),
          static_cast<uint8_t>(d(4) | d(5) << 4),
          static_cast<uint8_t>(d(6) | DigitOf(call.Category) << 4),
          static_cast<uint8_t>(call.Minute & 0x3F),
          static_cast<uint8_t>((call.Day & 0x07) | (call.Hour & 0x1F) << 3),
          static_cast<uint8_t>((call.Month & 0x0F) | ((call.Day >> 3) & 0x03) << 4)};
}

// A distinct, fully identified call for every k below 10000.
inline TTestCall NumberedCall(int k) {
  std::string digits = std::to_string(k);
  TTestCall call;
  call.Number = "555" + std::string(4 - digits.size(), '0') + digits;
  call.Day = 1 + k % 28;
  call.Month = 1 + k % 12;
  call.Hour = k % 24;
  call.Minute = k % 60;
  return call;
}

inline TTestCall EmptyCall() {
  TTestCall call;
  call.Number = "       ";
  call.Category = ' ';
  return call;
}

// The 694 bytes of an image whose entry e holds calls[e] (empty entries beyond), with its
// check byte.
inline std::vector<uint8_t> ImageOf(const std::vector<TTestCall>& calls) {
  std::vector<uint8_t> bytes;
  for (int e = 0; e < kImageEntries; ++e) {
    const TTestCall call =
        e < static_cast<int>(calls.size()) ? calls[static_cast<std::size_t>(e)] : EmptyCall();
    for (uint8_t b : EntryOf(call)) bytes.push_back(b);
  }
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes.push_back(sum);
  return bytes;
}

// Calls 0 .. count - 1 of NumberedCall, entry 0 the first.
inline std::vector<TTestCall> NumberedCalls(int count, int first = 0) {
  std::vector<TTestCall> calls;
  for (int k = 0; k < count; ++k) calls.push_back(NumberedCall(first + k));
  return calls;
}

inline std::unique_ptr<tv::TCollection> CollectionOf(const std::vector<uint8_t>& bytes) {
  auto image = std::make_unique<tv::TCollection>(kImageSize, 0);
  for (uint8_t b : bytes) image->Insert(new TByteItem(b));
  return image;
}

inline std::vector<uint8_t> BytesOf(const tv::TCollection& image) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < image.Count(); ++i) bytes.push_back(ImageByte(image, i));
  return bytes;
}

// The value of a field of digits with leading spaces or zeros ("25", " 9", "05").
inline int DigitsValue(std::string_view text) {
  int value = 0;
  for (char c : text)
    if (c != ' ') value = value * 10 + (c - '0');
  return value;
}

// True when the record's Date "DD.MM" and Time "HH:MM" are a clock a unit can show: hours
// 0..23, minutes 0..59, day 0..31, month 0..12.
inline bool RecordClockPossible(const TCallRecord& rec) {
  const std::string_view date = rec.Date.View(), time = rec.Time.View();
  if (date.size() != 5 || time.size() != 5) return false;
  return DigitsValue(time.substr(0, 2)) <= 23 && DigitsValue(time.substr(3, 2)) <= 59 &&
         DigitsValue(date.substr(0, 2)) <= 31 && DigitsValue(date.substr(3, 2)) <= 12;
}

}  // namespace kalmir::fixtures
