#include "formats/call_date.h"

#include <gtest/gtest.h>

namespace kalmir {
namespace {

TEST(CallDateTest, TheYearIsTheLatestThatPutsTheDayNotInTheFuture) {
  struct Case {
    std::string_view Stored;
    TLocalDate Today;
    int Year;  // 0: no calendar day
  } cases[] = {
      {"05. 3", {2025, 3, 5}, 2025},  // today
      {"06. 3", {2025, 3, 5}, 2024},  // tomorrow
      {"04. 3", {2025, 3, 5}, 2025},  // yesterday
      {"31.12", {2025, 1, 1}, 2024},  // New Year's Eve seen on New Year's Day
      {"01. 1", {2025, 1, 1}, 2025},
      {"31.12", {2025, 12, 31}, 2025},
      {"29. 2", {2025, 3, 1}, 2024},   // the last leap day
      {"29. 2", {2024, 2, 29}, 2024},  // on the leap day itself
      {"29. 2", {2024, 2, 28}, 2020},  // the leap day of this year is still to come
      {"29. 2", {2101, 3, 1}, 2096},   // 2100 is no leap year
      {"28. 2", {2024, 2, 28}, 2024},
      {"00. 0", {2025, 3, 5}, 0},  // a unit whose clock was never set
      {"31. 2", {2025, 3, 5}, 0},
      {"31. 4", {2025, 5, 5}, 0},
      {"30. 2", {2025, 3, 5}, 0},
      {"05.13", {2025, 3, 5}, 0},
      {"ab.cd", {2025, 3, 5}, 0},
      {"", {2025, 3, 5}, 0},
      {"0503", {2025, 3, 5}, 0},
      {"05. 3x", {2025, 3, 5}, 0},
      {"-5. 3", {2025, 3, 5}, 0},
      {"123.4", {2025, 3, 5}, 0},
  };
  for (const auto& c : cases) {
    const auto date = CallDate(c.Stored, c.Today);
    if (c.Year == 0) {
      EXPECT_FALSE(date) << c.Stored;
    } else {
      ASSERT_TRUE(date) << c.Stored;
      EXPECT_EQ(date->Year, c.Year)
          << c.Stored << " on " << c.Today.Year << "-" << c.Today.Month << "-" << c.Today.Day;
    }
  }
}

TEST(CallDateTest, DatesAndTimesReadWhateverTheirPadding) {
  struct DateCase {
    std::string_view Stored;
    int Day, Month;
  } dates[] = {{"05. 3", 5, 3},  {"05.03", 5, 3},   {"5.3", 5, 3},   {" 5. 3", 5, 3},
               {"5 . 3 ", 5, 3}, {"31.12", 31, 12}, {"29. 2", 29, 2}};
  for (const auto& c : dates) {
    const auto d = ParseStoredDate(c.Stored);
    ASSERT_TRUE(d) << c.Stored;
    EXPECT_EQ(d->Day, c.Day);
    EXPECT_EQ(d->Month, c.Month);
  }
  struct TimeCase {
    std::string_view Stored;
    int Hour, Minute;  // -1: no time
  } times[] = {{" 9:05", 9, 5}, {"09:05", 9, 5},  {"9:5", 9, 5},    {"23:59", 23, 59},
               {" 0:00", 0, 0}, {"24:00", -1, 0}, {" 9:60", -1, 0}, {"  :  ", -1, 0},
               {"9.05", -1, 0}, {"", -1, 0},      {"1:2:3", -1, 0}};
  for (const auto& c : times) {
    const auto t = ParseStoredTime(c.Stored);
    if (c.Hour < 0) {
      EXPECT_FALSE(t) << c.Stored;
    } else {
      ASSERT_TRUE(t) << c.Stored;
      EXPECT_EQ(t->Hour, c.Hour);
      EXPECT_EQ(t->Minute, c.Minute);
    }
  }
}

TEST(CallDateTest, IsoDateTimeNeedsADayAndATime) {
  const TLocalDate today{2025, 3, 5};
  std::string out;
  EXPECT_TRUE(AppendIsoDateTime(out, "05. 3", " 9:05", today));
  EXPECT_EQ(out, "2025-03-05T09:05");
  out.clear();
  EXPECT_TRUE(AppendIsoDateTime(out, "31.12", "23:59", today));
  EXPECT_EQ(out, "2024-12-31T23:59");
  out.clear();
  EXPECT_FALSE(AppendIsoDateTime(out, "00. 0", " 9:05", today));
  EXPECT_FALSE(AppendIsoDateTime(out, "05. 3", "25:00", today));
  EXPECT_EQ(out, "");
}

TEST(CallDateTest, IsoDateTimeKeepsFourYearDigitsAndEveryYear) {
  struct Case {
    TLocalDate Today;
    std::string_view Date, Time, Iso;
  } cases[] = {
      {{2027, 1, 3}, " 4. 1", " 0:00", "2026-01-04T00:00"},
      {{2027, 1, 3}, "3.1", "9:5", "2027-01-03T09:05"},
      {{1000, 1, 1}, "31.12", "23:59", "0999-12-31T23:59"},
      {{10000, 6, 1}, "01. 6", "12:00", "10000-06-01T12:00"},
  };
  for (const auto& c : cases) {
    char buf[24];
    const std::size_t n = FormatIsoDateTime(buf, c.Date, c.Time, c.Today);
    EXPECT_EQ(std::string_view(buf, n), c.Iso) << c.Date;
  }
}

TEST(CallDateTest, StoredDigitsStandInForWhatIsNoDate) {
  struct Case {
    std::string_view Field;
    char Separator;
    std::string_view First, Second;
  } cases[] = {
      {"05. 3", '.', "05", "03"}, {"00. 0", '.', "00", "00"}, {"31. 2", '.', "31", "02"},
      {"ab.cd", '.', "00", "00"}, {"", '.', "00", "00"},      {"7", '.', "07", "00"},
      {" 9:05", ':', "09", "05"}, {"99:99", ':', "99", "99"}, {"123:4567", ':', "23", "67"},
  };
  for (const auto& c : cases) {
    const TStoredDigits d = StoredDigits(c.Field, c.Separator);
    EXPECT_EQ(std::string_view(d.First, 2), c.First) << c.Field;
    EXPECT_EQ(std::string_view(d.Second, 2), c.Second) << c.Field;
  }
}

TEST(CallDateTest, CalendarArithmetic) {
  EXPECT_EQ(DayOfWeek({1970, 1, 1}), 3);  // Thursday
  EXPECT_EQ(DayOfWeek({2024, 1, 1}), 0);  // Monday
  EXPECT_EQ(DayOfWeek({2000, 2, 29}), 1);
  EXPECT_EQ(DayOfWeek({2025, 3, 9}), 6);  // Sunday
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(CallDateTest, IsoDatesOfOptions) {
  auto d = ParseIsoDate("2024-02-29");
  ASSERT_TRUE(d);
  EXPECT_EQ(d.Value(), (TLocalDate{2024, 2, 29}));
  for (std::string_view bad :
       {"2023-02-29", "2024-2-29", "2024-13-01", "20240101", "", "2024-01-01x", "abcd-ef-gh"}) {
    const auto r = ParseIsoDate(bad);
    EXPECT_FALSE(r) << bad;
    if (!r) {
      EXPECT_NE(r.Error().Message.find("YYYY-MM-DD"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kalmir
