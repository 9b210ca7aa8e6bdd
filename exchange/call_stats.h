// Counts over the calls of a log: when people call and who.
//
//   per month        month of the year, January to December: the unit keeps no year, so a
//                    month of one year and the same month of another are one
//   per day of week  Monday to Sunday, of the date with its year inferred (formats/call_date.h)
//   per hour         0 to 23
//   identification   how many calls came with their number made out in full, in part ("-"
//                    among its digits) or not at all (models/calllog/call_record.h)
//   top numbers      the numbers with the most calls, most first, ties in the phone book's
//                    order of numbers, each with its name (the book's comment: BookNames)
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
//
// The figures are the log's, the day the years are inferred from and the names' alone, so
// every front-end that counts a log (CallStatsOf) shows the same ones, drawn by the same code
// (exchange/stats_report.h, exchange/stats_svg.h). Counting keeps a few bytes per different
// number and the top numbers asked for, never the calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/key_counts.h"
#include "formats/call_date.h"
#include "models/calllog/call_log_pass.h"
#include "models/calllog/call_record.h"
#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_names.h"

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

// The name the figures give a stored number (cp866), or none.
using TNameLookup = std::function<std::optional<std::string>(std::string_view number)>;
// The book's comment of the entry for the number (EntryFor), none when there is none or it is
// blank. The book must outlive the lookup.
TNameLookup BookNames(const TBookCollection& book);
// The same from the book's file as it stands on disk, for a process that holds no book in
// memory (models/phonebook/book_names.h).
TNameLookup BookNames(TBookNames& names);

class TCallStatsCounter {
 public:
  explicit TCallStatsCounter(TLocalDate today, TStatsRange range = {})
      : Today(today), Range(range) {}

  void Add(const TCallRecord& call);
  // The counts, with the top numbers (at most top of them) named by names. Calls may still be
  // added after.
  TCallStats Result(std::size_t top, const TNameLookup& names);
  TCallStats Result(std::size_t top, const TBookCollection& book) {
    return Result(top, BookNames(book));
  }

 private:
  TLocalDate Today;
  TStatsRange Range;
  TCallStats Counts;
  // The calls of each number, 4 bytes a number in the common case: a number of 7 characters of
  // the unit's digit alphabet, packed 4 bits a character in the book's order into the high 28
  // bits. Any other number (shorter, or of other bytes, from a file written elsewhere) in 8
  // bytes: its bytes from the top, then its length, in the book's order too.
  TKeyCounts<std::uint32_t, 4> Alphabet;
  TKeyCounts<std::uint64_t, 5> Other;
};

struct TStatsQuery {
  TLocalDate Today;  // the day the years of the calls' dates are inferred from
  TStatsRange Range;
  std::size_t Top = 10;
};

// The figures of every call of a pass over a call log: kIoOk and the figures, or the I/O error
// number of the read that failed (the figures then left as they were).
int CallStatsOf(TCallLogPass& log, const TStatsQuery& query, const TNameLookup& names,
                TCallStats& stats);

inline constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr const char* kWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// The same in Russian, as the program speaks (UTF-8), for the picture.
inline constexpr const char* kMonthNamesRu[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
inline constexpr const char* kWeekdayNamesRu[7] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};

}  // namespace kalmir
