#include "formats/ncid_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "text/cp866.h"

namespace kalmir {
namespace {

using namespace text::literals;

constexpr TLocalDate kToday{2025, 3, 5};

TCallFields Call(std::string_view number, std::string_view date, std::string_view time,
                 std::optional<std::string_view> comment, std::string_view line = "-") {
  return TCallFields{number, "1", date, time, comment, line};
}

std::string Line(const TCallFields& call, TNcidLineKind kind = TNcidLineKind::Call) {
  std::string out;
  AppendNcidLine(out, kind, call, kToday);
  return out;
}

TEST(NcidLineTest, CallLinesFollowTheClientProtocol) {
  struct Case {
    TCallFields Call;
    std::string_view Expected;
  } cases[] = {
      {Call("1234567", "05. 3", " 9:05", "Иван Петров"_cp),
       "CID: *DATE*03052025*TIME*0905*LINE*-*NMBR*1234567*MESG*NONE*NAME*Иван Петров*\r\n"},
      {Call("12-4--7", "31.12", "23:59", std::nullopt, "home"),
       "CID: *DATE*12312024*TIME*2359*LINE*home*NMBR*12-4--7*MESG*NONE*NAME*NO NAME*\r\n"},
      // The book keeps " " for an empty comment.
      {Call("1234567", "05. 3", " 0:00", " "),
       "CID: *DATE*03052025*TIME*0000*LINE*-*NMBR*1234567*MESG*NONE*NAME*NO NAME*\r\n"},
      // No calendar day: the stored digits and today's year.
      {Call("-------", "00. 0", " 0:00", std::nullopt),
       "CID: *DATE*00002025*TIME*0000*LINE*-*NMBR*-------*MESG*NONE*NAME*NO NAME*\r\n"},
      {Call("1234567", "31. 2", "12:30", std::nullopt),
       "CID: *DATE*02312025*TIME*1230*LINE*-*NMBR*1234567*MESG*NONE*NAME*NO NAME*\r\n"},
      {Call("1234567", "30.13", "12:30", std::nullopt),
       "CID: *DATE*13302025*TIME*1230*LINE*-*NMBR*1234567*MESG*NONE*NAME*NO NAME*\r\n"},
      {Call("1234567", "ab.c", "12:30", std::nullopt),
       "CID: *DATE*00002025*TIME*1230*LINE*-*NMBR*1234567*MESG*NONE*NAME*NO NAME*\r\n"},
      {Call("1234567", "05. 3", "99:99", std::nullopt),
       "CID: *DATE*03052025*TIME*9999*LINE*-*NMBR*1234567*MESG*NONE*NAME*NO NAME*\r\n"},
      {Call("", "", "", std::nullopt, ""),
       "CID: *DATE*00002025*TIME*0000*LINE*-*NMBR**MESG*NONE*NAME*NO NAME*\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.Call), c.Expected);
}

TEST(NcidLineTest, LogEntriesDifferOnlyInTheirTag) {
  const TCallFields call = Call("1234567", "05. 3", " 9:05", std::nullopt);
  std::string log = Line(call, TNcidLineKind::LogEntry);
  ASSERT_EQ(log.rfind("CIDLOG: *DATE*", 0), 0u);
  EXPECT_EQ(log.substr(8), Line(call).substr(5));
}

TEST(NcidLineTest, CallerTextCannotEndAFieldOrTheLine) {
  const std::string comment = "a*b\r\nCID: *DATE*01012000*\x1B[2J\t\x7F";
  const TCallFields call = Call("12*\n456", "05. 3", " 9:05", comment, "l*1\r\n\xC2\x85\xFF");
  EXPECT_EQ(Line(call),
            "CID: *DATE*03052025*TIME*0905*LINE*l?1   \xEF\xBF\xBD*NMBR*12? 456*MESG*NONE*NAME*"
            "a?b  CID: ?DATE?01012000? [2J  *\r\n");
}

TEST(NcidLineTest, EveryByteOfACommentKeepsTheLineWhole) {
  for (int b = 0; b < 256; ++b) {
    const std::string comment(3, static_cast<char>(b));
    const std::string line = Line(Call("1234567", "05. 3", " 9:05", comment));
    EXPECT_EQ(std::count(line.begin(), line.end(), '*'), 13) << b;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\r'), 1) << b;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << b;
    EXPECT_EQ(line.substr(line.size() - 3), "*\r\n") << b;
  }
}

}  // namespace
}  // namespace kalmir
