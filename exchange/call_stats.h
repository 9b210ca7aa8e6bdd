// Counts over the calls of a log: when people call and who.
//
//   per month        month of the year, January to December: the unit keeps no year, so a
//                    month of one year and the same month of another are one
//   per day of week  Monday to Sunday, of the date with its year inferred (formats/call_date.h)
//   per hour         0 to 23
//   identification   how many calls came with their number made out in full, in part ("-"
//                    among its digits) or not at all (models/calllog/call_record.h)
//   top numbers      the numbers with the most calls, most first, ties in the phone book's
//                    order of numbers, each with its comment from the book
//
// A call whose date is no calendar day ("00. 0" of a unit whose clock was never set) counts in
// Undated instead of a month and a day; one whose time is out of range in Untimed. Calls from a
// number the unit made out not at all ("-------") are counted in Identified, never among the top
// numbers: they are no one caller. First and Last are the earliest and latest dates of the
// dated calls counted.
//
// With a range (Since, Until, either or both, the days themselves included) only the calls
// whose date with its year inferred lies in it are counted; a call of no calendar date lies in
// none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/call_date.h"
#include "models/calllog/call_record.h"
#include "models/phonebook/book_entry.h"

namespace kalmir {

struct TNumberCalls {
  std::string Number;  // cp866, as stored
  std::int64_t Calls = 0;
  std::optional<std::string>
      Name;  // the book's comment (cp866), none when not in the book or blank
};

struct TCallStats {
  std::int64_t Calls = 0;
  std::array<std::int64_t, 12> PerMonth{};   // [0] January
  std::array<std::int64_t, 7> PerWeekday{};  // [0] Monday
  std::array<std::int64_t, 24> PerHour{};
  std::int64_t Undated = 0;
  std::int64_t Untimed = 0;
  std::array<std::int64_t, 3> Identified{};  // by TIdentification: Full, Partial, None
  std::int64_t DistinctNumbers = 0;
  std::vector<TNumberCalls> Top;
  std::optional<TLocalDate> First, Last;
};

struct TStatsRange {
  std::optional<TLocalDate> Since, Until;
};

class TCallStatsCounter {
 public:
  explicit TCallStatsCounter(TLocalDate today, TStatsRange range = {})
      : Today(today), Range(range) {}

  void Add(const TCallRecord& call);
  // The counts, with the top numbers (at most top of them) named from book.
  TCallStats Result(std::size_t top, const TBookCollection& book) const;

 private:
  TLocalDate Today;
  TStatsRange Range;
  TCallStats Counts;
  // The calls of each number, in a table of open addressing: a stored number (up to 7 bytes)
  // packed with its length into one key, 16 bytes a number, so that a log of many different
  // numbers stays small.
  struct TSlot {
    std::uint64_t Key = 0;  // 0: empty (a real key has its top bit set)
    std::int64_t Calls = 0;
  };
  std::vector<TSlot> PerNumber = std::vector<TSlot>(1024);
  std::size_t Numbers = 0;
  void Count(std::uint64_t key);
};

inline constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr const char* kWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// The same in Russian, as the program speaks (UTF-8), for the picture.
inline constexpr const char* kMonthNamesRu[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
inline constexpr const char* kWeekdayNamesRu[7] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};

}  // namespace kalmir
