#include "formats/call_date.h"

#include <cstdio>

#include "text/utf8.h"

namespace kalmir {

namespace {

bool IsSpace(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One number of one or two digits with optional spaces around it; -1 when it is not that.
int ParsePaddedNumber(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  if (e - b < 1 || e - b > 2) return -1;
  int value = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (!IsDigit(s[i])) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// The two numbers around the one separator of a field, or false.
bool ParsePair(std::string_view field, char separator, int& first, int& second) {
  const std::size_t at = field.find(separator);
  if (at == std::string_view::npos) return false;
  first = ParsePaddedNumber(field.substr(0, at));
  second = ParsePaddedNumber(field.substr(at + 1));
  return first >= 0 && second >= 0;
}

void RightAlignDigits(std::string_view part, char (&out)[2]) {
  out[0] = out[1] = '0';
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  for (int k = 1; k >= 0 && !part.empty(); --k) {
    out[k] = IsDigit(part.back()) ? part.back() : '0';
    part.remove_suffix(1);
  }
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int DayOfWeek(TLocalDate date) {
  // Days from 1970-01-01 (a Thursday) by the civil-from-days inverse.
  int y = date.Year - (date.Month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (date.Month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + date.Day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  return static_cast<int>(((days % 7) + 7 + 3) % 7);  // 1970-01-01 is day 3 from Monday
}

TLocalDate LocalDateOf(std::time_t moment) {
  std::tm tm{};
  localtime_r(&moment, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<TDayMonth> ParseStoredDate(std::string_view date) {
  int day, month;
  if (!ParsePair(date, '.', day, month)) return std::nullopt;
  // 2000 is a leap year, so 29.02 counts as a calendar day.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(2000, month)) return std::nullopt;
  return TDayMonth{day, month};
}

std::optional<TClockTime> ParseStoredTime(std::string_view time) {
  int hour, minute;
  if (!ParsePair(time, ':', hour, minute)) return std::nullopt;
  if (hour > 23 || minute > 59) return std::nullopt;
  return TClockTime{hour, minute};
}

int YearOfCall(TDayMonth call, TLocalDate today) {
  const bool not_after_today =
      call.Month < today.Month || (call.Month == today.Month && call.Day <= today.Day);
  int year = not_after_today ? today.Year : today.Year - 1;
  if (call.Month == 2 && call.Day == 29) {
    while (!IsLeapYear(year)) --year;
  }
  return year;
}

std::optional<TLocalDate> CallDate(std::string_view stored_date, TLocalDate today) {
  const auto dm = ParseStoredDate(stored_date);
  if (!dm) return std::nullopt;
  return TLocalDate{YearOfCall(*dm, today), dm->Month, dm->Day};
}

std::size_t FormatIsoDateTime(char (&buf)[24], std::string_view stored_date,
                              std::string_view stored_time, TLocalDate today) {
  const auto date = CallDate(stored_date, today);
  const auto time = ParseStoredTime(stored_time);
  if (!date || !time) return 0;
  // Written digit by digit: the exports call this for every call, and snprintf was half the
  // cost of a CSV row.
  if (date->Year >= 0 && date->Year <= 9999) {
    const auto two = [&](std::size_t at, int v) {
      buf[at] = static_cast<char>('0' + v / 10);
      buf[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, date->Year / 100);
    two(2, date->Year % 100);
    buf[4] = '-';
    two(5, date->Month);
    buf[7] = '-';
    two(8, date->Day);
    buf[10] = 'T';
    two(11, time->Hour);
    buf[13] = ':';
    two(14, time->Minute);
    return 16;
  }
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d", date->Year, date->Month,
                              date->Day, time->Hour, time->Minute);
  return n > 0 && static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : 0;
}

bool AppendIsoDateTime(std::string& out, std::string_view stored_date, std::string_view stored_time,
                       TLocalDate today) {
  char buf[24];
  const std::size_t n = FormatIsoDateTime(buf, stored_date, stored_time, today);
  out.append(buf, n);
  return n > 0;
}

TStoredDigits StoredDigits(std::string_view field, char separator) {
  TStoredDigits d;
  const std::size_t at = field.find(separator);
  RightAlignDigits(field.substr(0, at), d.First);
  RightAlignDigits(at == std::string_view::npos ? std::string_view() : field.substr(at + 1),
                   d.Second);
  return d;
}

text::TResult<TLocalDate> ParseIsoDate(std::string_view text) {
  const auto bad = [&] {
    return text::TFormatError{text::QuoteForMessage(text) +
                              " is not a date of the form YYYY-MM-DD"};
  };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return bad();
  int v[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k) {
    for (std::size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
      if (!IsDigit(text[i])) return bad();
      v[k] = v[k] * 10 + (text[i] - '0');
    }
  }
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > DaysInMonth(v[0], v[1])) return bad();
  return TLocalDate{v[0], v[1], v[2]};
}

}  // namespace kalmir
