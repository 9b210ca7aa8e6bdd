#include "exchange/call_stats.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "exchange/stats_report.h"
#include "exchange/stats_svg.h"
#include "exchange/testing_exchange.h"
#include "platform/runtime/run_error.h"
#include "tv/base/cp866.h"

namespace kalmir {
namespace {

using namespace tv::literals;

std::string S(std::string_view cp866) { return std::string(cp866); }

// Seen on Wednesday 5 March 2025: a call of today, of yesterday, of New Year's Eve, one with
// a date and time the unit's unset clock gives, one "tomorrow" (so last year's), and one on
// the 29th of February (the leap year before).
class TCallStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TCallRecord calls[] = {
        MakeCallRecord("1234567", "1", "05. 3", " 9:05"),
        MakeCallRecord("1234567", "1", "04. 3", "23:59"),
        MakeCallRecord("12-4567", "1", "31.12", " 0:00"),
        MakeCallRecord("-------", "1", "00. 0", "25:00"),
        MakeCallRecord("1234567", "1", "06. 3", "12:30"),
        MakeCallRecord("7654321", "2", "29. 2", "12:00"),
    };
    for (const TCallRecord& c : calls) Counter.Add(c);
    Book.Insert(new TBookEntry("1234567", S("Иванов <&>"_cp)));
    Book.Insert(new TBookEntry("-------", " "));
  }

  TCallStatsCounter Counter{TLocalDate{2025, 3, 5}};
  TBookCollection Book{10, 5};
};

TEST_F(TCallStatsTest, CountsPerMonthDayHourAndIdentification) {
  const TCallStats s = Counter.Result(10, Book);
  EXPECT_EQ(s.Calls, 6);
  // "-------" is counted among the calls, but as no number.
  EXPECT_EQ(s.DistinctNumbers, 3);
  const std::array<std::int64_t, 12> months{0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(s.PerMonth, months);
  const std::array<std::int64_t, 7> days{0, 2, 2, 1, 0, 0, 0};  // Tue, Wed, Thu
  EXPECT_EQ(s.PerWeekday, days);
  std::array<std::int64_t, 24> hours{};
  hours[0] = hours[9] = hours[23] = 1;
  hours[12] = 2;
  EXPECT_EQ(s.PerHour, hours);
  EXPECT_EQ(s.Undated, 1);
  EXPECT_EQ(s.Untimed, 1);
  const std::array<std::int64_t, 3> identified{4, 1, 1};
  EXPECT_EQ(s.Identified, identified);
  EXPECT_EQ(s.First, (TLocalDate{2024, 2, 29}));
  EXPECT_EQ(s.Last, (TLocalDate{2025, 3, 5}));
}

// Both ends of a range are days counted; a call of no calendar day lies in no range.
TEST_F(TCallStatsTest, ARangeCountsItsDaysOnly) {
  struct TCase {
    std::optional<TLocalDate> Since, Until;
    std::int64_t Calls;
  } cases[] = {
      {TLocalDate{2025, 3, 4}, std::nullopt, 2},
      {std::nullopt, TLocalDate{2024, 12, 31}, 3},
      {TLocalDate{2024, 3, 6}, TLocalDate{2024, 3, 6}, 1},
      {TLocalDate{2025, 3, 6}, std::nullopt, 0},
  };
  for (const TCase& c : cases) {
    TCallStatsCounter counter(TLocalDate{2025, 3, 5}, {c.Since, c.Until});
    for (const char* date : {"05. 3", "04. 3", "31.12", "00. 0", "06. 3", "29. 2"})
      counter.Add(MakeCallRecord("1234567", "1", date, "12:00"));
    EXPECT_EQ(counter.Result(1, Book).Calls, c.Calls);
  }
}

TEST_F(TCallStatsTest, TopNumbersMostFirstTiesInBookOrderWithTheirNames) {
  const TCallStats s = Counter.Result(3, Book);
  ASSERT_EQ(s.Top.size(), 3u);
  EXPECT_EQ(s.Top[0].Number, "1234567");
  EXPECT_EQ(s.Top[0].Calls, 3);
  EXPECT_EQ(s.Top[0].Name, std::optional<std::string>(S("Иванов <&>"_cp)));
  // Ties in the book's order; no "-------" among them, though the book names it.
  EXPECT_EQ(s.Top[1].Number, "12-4567");
  EXPECT_EQ(s.Top[1].Name, std::nullopt);
  EXPECT_EQ(s.Top[2].Number, "7654321");
  EXPECT_EQ(Counter.Result(0, Book).Top.size(), 0u);
}

TEST_F(TCallStatsTest, PlainFiguresAsCsvAndJson) {
  const TCallStats s = Counter.Result(1, Book);
  const std::string csv = StatsCsv(s);
  for (const char* row :
       {"section,key,calls,name\r\n", "calls,all,6,\r\n", "numbers,distinct,3,\r\n",
        "month,Mar,3,\r\n", "weekday,Thu,1,\r\n", "hour,12,2,\r\n", "undated,all,1,\r\n",
        "identified,partial,1,\r\n", "top,1234567,3,Иванов <&>\r\n"})
    EXPECT_NE(csv.find(row), std::string::npos) << row;
  EXPECT_EQ(StatsJson(s),
            "{\"calls\":6,\"numbers\":3,\"undated\":1,\"untimed\":1,"
            "\"per_month\":[0,1,3,0,0,0,0,0,0,0,0,1],\"per_weekday\":[0,2,2,1,0,0,0],"
            "\"per_hour\":[1,0,0,0,0,0,0,0,0,1,0,0,2,0,0,0,0,0,0,0,0,0,0,1],"
            "\"identified\":{\"full\":4,\"partial\":1,\"none\":1},"
            "\"top\":[{\"number\":\"1234567\",\"calls\":3,\"name\":\"Иванов <&>\"}]}\n");
}

TEST_F(TCallStatsTest, TextChartsScaleToTheirLargestBar) {
  const std::string text = StatsText(Counter.Result(2, Book), false);
  EXPECT_EQ(text.substr(0, text.find('\n')), "6 calls from 3 numbers");
  EXPECT_NE(text.find("\nfrom 2024-02-29 to 2025-03-05 (years inferred: the unit keeps none)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(not listed: 1 calls of numbers not made out at all)"), std::string::npos)
      << text;
  // March is the largest month: a full bar of 40; December a third of it.
  EXPECT_NE(text.find("  Mar  " + std::string(40, '#') + " 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Dec  " + std::string(13, '#') + std::string(27, ' ') + " 1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(1 calls without a calendar date)"), std::string::npos);
  EXPECT_NE(text.find("  in full     " + std::string(40, '#') + " 4   66.7%\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  1  1234567  " + std::string(20, '#') + " 3  Иванов <&>\n"),
            std::string::npos)
      << text;
  const std::string unicode = StatsText(Counter.Result(2, Book), true);
  EXPECT_NE(unicode.find("  Dec  █████████████▍"), std::string::npos) << unicode;
}

TEST_F(TCallStatsTest, ANameCarriesNoControlCharacterIntoTheTextOrThePicture) {
  Book.Replace(new TBookEntry("1234567", "a\x1b[2Jb\nc"));
  const TCallStats s = Counter.Result(1, Book);
  EXPECT_NE(StatsText(s, false).find("  a [2Jb c\n"), std::string::npos);
  const std::string svg = StatsSvg(s);
  EXPECT_EQ(svg.find('\x1b'), std::string::npos);
  EXPECT_NE(svg.find("3  a [2Jb c</text>"), std::string::npos);
}

TEST_F(TCallStatsTest, ThePictureEscapesItsTexts) {
  const std::string svg = StatsSvg(Counter.Result(1, Book));
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(svg.find("Иванов &lt;&amp;&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("<&>"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// In a page the picture brings no style sheet, background or size of its own, and draws the
// same charts as the file.
TEST_F(TCallStatsTest, ThePictureInAPageTakesItsLookFromThePage) {
  const TCallStats s = Counter.Result(2, Book);
  const std::string page = StatsSvg(s, TSvgUse::InPage);
  for (const char* absent : {"<?xml", "<style", "class=", "#ffffff", "<&>"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  EXPECT_EQ(
      page.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 960 ", 0),
      0u);
  EXPECT_NE(
      page.find(
          " fill=\"currentColor\" role=\"img\">\n<title>KALMIR: статистика звонков</title>\n"),
      std::string::npos);
  std::string file = StatsSvg(s);
  file.erase(0, file.find("<text"));
  for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                     " class=\"title\"", " font-size=\"15\" font-weight=\"bold\""},
                                 {" class=\"figure\"", " font-size=\"11\""}})
    for (std::size_t at = file.find(from); at != std::string::npos;
         at = file.find(from, at + to.size()))
      file.replace(at, from.size(), to);
  EXPECT_EQ(page.substr(page.find("<text")), file);
}

// The picture speaks the program's Russian and says what its dates cover.
TEST_F(TCallStatsTest, ThePictureSaysWhatItsDatesCover) {
  const std::string svg = StatsSvg(Counter.Result(1, Book));
  for (const char* text :
       {"<title>KALMIR: статистика звонков</title>", ">Звонков: 6, номеров: 3</text>",
        ">с 29.02.2024 по 05.03.2025 (год выведен: АОН его не хранит); без календарной даты: "
        "1</text>",
        ">Звонки по часам суток</text>", ">мар</text>", ">ср</text>", ">никак</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  EXPECT_EQ(svg.find("Calls per"), std::string::npos);
}

// Whatever the picture cannot place is counted where its charts are, in the file and in a
// page alike, and it says that the years are the program's, not the unit's.
TEST(TCallStatsPictureTest, ThePictureCountsTheCallsItsChartsLeaveOut) {
  struct TCase {
    std::int64_t Undated, Untimed;
    bool Dates;
  } cases[] = {{0, 0, true}, {1, 0, true}, {4, 2, false}, {0, 3, true}};
  for (const auto& c : cases) {
    TCallStats s;
    s.Calls = 5;
    s.Undated = c.Undated;
    s.Untimed = c.Untimed;
    s.PerHour[9] = 5 - c.Untimed;
    if (c.Dates) {
      s.PerMonth[2] = s.PerWeekday[2] = 5 - c.Undated;
      s.First = s.Last = TLocalDate{2025, 3, 5};
    }
    for (const TSvgUse use : {TSvgUse::File, TSvgUse::InPage}) {
      const std::string svg = StatsSvg(s, use);
      const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) ++n;
        return n;
      };
      EXPECT_EQ(count("<title>KALMIR: статистика звонков</title>"), 1u);
      EXPECT_EQ(count(">Звонки по месяцам (любого года: АОН не хранит год)</text>"), 1u);
      EXPECT_EQ(
          count(">не вошли звонки без календарной даты: " + std::to_string(c.Undated) + "</text>"),
          c.Undated > 0 ? 2u : 0u);
      EXPECT_EQ(count("без календарной даты"), (c.Undated > 0 ? 3u : 0u)) << svg;
      EXPECT_EQ(
          count(">не вошли звонки без верного времени: " + std::to_string(c.Untimed) + "</text>"),
          c.Untimed > 0 ? 1u : 0u);
      EXPECT_EQ(count("(год выведен: АОН его не хранит)"), c.Dates ? 1u : 0u);
    }
  }
}

// Numbers of the unit's alphabet and any others (shorter, other bytes, from a file written
// elsewhere) rank together: most calls first, ties in the book's order, however many calls.
TEST(TCallStatsTopTest, EveryKindOfNumberRanksInTheBooksOrder) {
  struct TCase {
    std::string Number;
    int Calls;
  } cases[] = {
      {"1234567", 40}, {"123", 40},     {"123456\x80", 40}, {"12", 40},  {"1234566", 40},
      {"_______", 16}, {"1 2 3 4", 16}, {"1-2-3-4", 33},    {"1-2", 33}, {std::string("1\0", 2), 1},
      {"A", 1},        {"0000000", 1},  {"      0", 1},     {"\xff", 1}, {"HPA0000", 1},
  };
  TCallStatsCounter counter(TLocalDate{2025, 3, 5});
  // The calls of every number interleaved, as a log has them.
  for (int round = 0; round < 40; ++round)
    for (const TCase& c : cases)
      if (round < c.Calls) counter.Add(MakeCallRecord(c.Number, "1", "05. 3", "12:00"));
  std::vector<TCase> expected(std::begin(cases), std::end(cases));
  std::sort(expected.begin(), expected.end(), [](const TCase& a, const TCase& b) {
    if (a.Calls != b.Calls) return a.Calls > b.Calls;
    return ComparePhones(a.Number, b.Number) < 0;
  });
  const TCallStats s = counter.Result(100, [](std::string_view number) {
    return number == "123" ? std::optional<std::string>("short") : std::nullopt;
  });
  EXPECT_EQ(s.DistinctNumbers, static_cast<std::int64_t>(std::size(cases)));
  ASSERT_EQ(s.Top.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.Top[i].Number, expected[i].Number) << i;
    EXPECT_EQ(s.Top[i].Calls, expected[i].Calls) << i;
    EXPECT_EQ(s.Top[i].Name,
              expected[i].Number == "123" ? std::optional<std::string>("short") : std::nullopt)
        << i;
  }
  // Fewer asked for: the first of the same order.
  const TCallStats three = counter.Result(3, TNameLookup());
  ASSERT_EQ(three.Top.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(three.Top[i].Number, expected[i].Number);
}

class TCallStatsOfTest : public testing::TDataFolderTest {};

// The figures of a log file, as any front-end gets them: the same as counting its calls.
TEST_F(TCallStatsOfTest, APassOverTheLogGivesTheCountersFigures) {
  std::vector<TCallRecord> calls;
  TCallStatsCounter counter(TLocalDate{2025, 3, 5}, {TLocalDate{2025, 1, 1}, std::nullopt});
  for (int k = 0; k < 3000; ++k) {
    char number[8], date[6];
    std::snprintf(number, sizeof number, "%07d", k % 7 ? k : 42);
    std::snprintf(date, sizeof date, "%02d.%2d", k % 28 + 1, k % 12 + 1);
    calls.push_back(MakeCallRecord(number, "1", date, "10:00"));
    counter.Add(calls.back());
  }
  WriteLog(calls);
  TCallLogPass log;
  ASSERT_EQ(log.Open("KALMIR.OPS", 100), platform::kIoOk);
  TCallStats stats;
  ASSERT_EQ(CallStatsOf(log, {TLocalDate{2025, 3, 5}, {TLocalDate{2025, 1, 1}, std::nullopt}, 2},
                        TNameLookup(), stats),
            platform::kIoOk);
  const TCallStats expected = counter.Result(2, TNameLookup());
  EXPECT_EQ(StatsJson(stats), StatsJson(expected));
  EXPECT_EQ(stats.Top.front().Number, "0000042");
  EXPECT_LT(stats.Calls, 3000);
}

// The names from the book in memory and from its file on disk are the same: its comment, none
// when blank or not in the book.
TEST_F(TCallStatsOfTest, TheBooksNamesInMemoryAndOnDiskAgree) {
  WriteBook({{"", ""}, {" ", ""}, {"1234567", "Иванов"}, {"7654321", "   "}, {"123", "x"}});
  TBookNames onDisk(BoundBookName("KALMIR.BOO"));
  TBookCollection book(10, 5);
  book.Insert(new TBookEntry("1234567", "Иванов"));
  book.Insert(new TBookEntry("7654321", "   "));
  book.Insert(new TBookEntry("123", "x"));
  const TNameLookup fromFile = BookNames(onDisk), fromMemory = BookNames(book);
  const std::pair<const char*, std::optional<std::string>> cases[] = {{"1234567", "Иванов"},
                                                                      {"7654321", std::nullopt},
                                                                      {"123", "x"},
                                                                      {"1234", std::nullopt},
                                                                      {"1234567 ", std::nullopt}};
  for (const auto& [number, name] : cases) {
    EXPECT_EQ(fromFile(number), name) << number;
    EXPECT_EQ(fromMemory(number), name) << number;
  }
}

}  // namespace
}  // namespace kalmir
