// One call as the call log file "KALMIR.OPS" keeps it: 22 bytes, four length-prefixed
// fields back to back, the same bytes in memory and on disk.
//
//   offset size  field     capacity  content as the program writes it
//        0    8  Number    7         the caller's number, 7 characters of the unit's digit
//                                    alphabet ("0"-"9", "-", " ", "P", "_", "A", "H");
//                                    "-" is a digit the unit did not identify
//        8    2  Category  1         the caller's category, one character of that alphabet
//       10    6  Date      5         "DD.MM": day with a leading zero, month with a leading
//                                    space ("05. 3")
//       16    6  Time      5         "HH:MM": hours with a leading space, minutes with a
//                                    leading zero (" 9:05")
//
// Records the program appends have every field full (length bytes 7, 1, 5, 5). Records read
// from the file may hold anything; the fields' accessors never look past a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "models/fields/counted_string.h"

namespace kalmir {

// A record number of the call log, from 0 in file order. 32 bits: a log that keeps growing
// for years goes past 32767 records, and its numbers must stay positive.
using TCallRecNo = std::int32_t;

struct TCallRecord {
  TCountedString<7> Number;
  TCountedString<1> Category;
  TCountedString<5> Date;
  TCountedString<5> Time;
};
static_assert(sizeof(TCallRecord) == 22);
static_assert(offsetof(TCallRecord, Number) == 0);
static_assert(offsetof(TCallRecord, Category) == 8);
static_assert(offsetof(TCallRecord, Date) == 10);
static_assert(offsetof(TCallRecord, Time) == 16);

// A call is its number, day and time; the category takes no part, so a call seen again with
// another category is still the call already in the log.
bool SameCall(const TCallRecord& a, const TCallRecord& b);

// A record with the four fields set (each cut to its field).
TCallRecord MakeCallRecord(std::string_view number, std::string_view category,
                           std::string_view date, std::string_view time);

// How much of a number the unit made out, "-" standing for a digit it did not identify: all
// of it (no "-"), part of it ("-" and other characters) or nothing (only "-", or an empty
// number). The same split as the settings' choice of calls to keep.
enum class TIdentification { Full, Partial, None };
TIdentification IdentificationOf(std::string_view number);

}  // namespace kalmir
