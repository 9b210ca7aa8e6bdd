// The day, month and time of a stored call, and the year it belongs to.
//
// The unit keeps no year, so a call's year is inferred against "today" (the local date of the
// machine at the time of writing): it is the latest year in which that day and month are not
// in the future. A call on 31.12 seen on 01.01 is last year's; a call on today's date is
// this year's; a call dated tomorrow is last year's. 29.02 belongs to the latest leap year
// whose 29 February is not after today (seen on 01.03.2025: 2024; seen on 28.02.2024: 2020).
// The time of day takes no part: the unit's clock and the machine's are not that close.
//
// Stored fields are "DD.MM" with the month space-padded ("05. 3") and "HH:MM" with the hours
// space-padded (" 9:05"). The parsers accept spaces before and after each number and one or
// two digits, so "5.3" and "05.03" read as well; anything else, or a date that is no calendar
// day ("00. 0" of a unit whose clock was never set, "31. 2") or a time outside 00:00..23:59,
// has no value. Such a field still goes out as its stored digits (StoredDigits) where a
// format has no way to say "unknown".
#pragma once

#include <compare>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "text/result.h"

namespace kalmir {

struct TLocalDate {
  int Year = 0;
  int Month = 0;  // 1..12
  int Day = 0;    // 1..31
  friend bool operator==(const TLocalDate&, const TLocalDate&) = default;
  // Earlier dates first: the fields compare in the order year, month, day.
  friend auto operator<=>(const TLocalDate&, const TLocalDate&) = default;
};

struct TDayMonth {
  int Day = 0;
  int Month = 0;
};

struct TClockTime {
  int Hour = 0;    // 0..23
  int Minute = 0;  // 0..59
};

bool IsLeapYear(int year);
// Days in month (1..12) of year.
int DaysInMonth(int year, int month);
// 0 for Monday .. 6 for Sunday.
int DayOfWeek(TLocalDate date);

// The local calendar date of a moment, in the process's time zone.
TLocalDate LocalDateOf(std::time_t moment);

// A stored date that is a calendar day of some year (29.02 counts), or nothing.
std::optional<TDayMonth> ParseStoredDate(std::string_view date);
// A stored time of 00:00..23:59, or nothing.
std::optional<TClockTime> ParseStoredTime(std::string_view time);

// The year of the rule above; today must be a real date.
int YearOfCall(TDayMonth call, TLocalDate today);

// The year-qualified date of a stored date, or nothing when it is no calendar day.
std::optional<TLocalDate> CallDate(std::string_view stored_date, TLocalDate today);

// "YYYY-MM-DDTHH:MM" (ISO 8601 local time, no zone) written into buf, and its length; 0 when
// the date or the time has no value. The form for writers that must not allocate per call.
std::size_t FormatIsoDateTime(char (&buf)[24], std::string_view stored_date,
                              std::string_view stored_time, TLocalDate today);
// The same appended to out; false and nothing appended when there is no value.
bool AppendIsoDateTime(std::string& out, std::string_view stored_date, std::string_view stored_time,
                       TLocalDate today);

// The two characters of the stored field's part before (first) or after (second) the
// separator, right-aligned, each character that is not a digit turned into '0': "05. 3" gives
// "05" and "03", "00. 0" gives "00" and "00", "ab.c" gives "00" and "00". For formats that must
// send a value of fixed digits whatever the record holds.
struct TStoredDigits {
  char First[2];
  char Second[2];
};
TStoredDigits StoredDigits(std::string_view field, char separator);

// "YYYY-MM-DD" as a date (for options such as a start date).
text::TResult<TLocalDate> ParseIsoDate(std::string_view text);

}  // namespace kalmir
