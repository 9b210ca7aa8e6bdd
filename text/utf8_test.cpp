#include "text/utf8.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(Utf8Test, FindsTheFirstByteThatIsNotStrictUtf8) {
  struct Case {
    std::string_view Text;
    std::size_t Bad;
  } cases[] = {
      {"plain ascii", std::string_view::npos},
      {"Иван \xE2\x82\xAC \xF0\x9F\x93\x9E", std::string_view::npos},  // 2, 3, 4 bytes
      {"\xF4\x8F\xBF\xBF", std::string_view::npos},                    // U+10FFFF
      {"a\x80", 1},                                                    // lone continuation
      {"ab\xC0\xAF", 2},                                               // overlong '/'
      {"\xC1\xBF", 0},                                                 // overlong
      {"\xE0\x80\xAF", 0},                                             // overlong, 3 bytes
      {"\xF0\x80\x80\xAF", 0},                                         // overlong, 4 bytes
      {"x\xED\xA0\x80", 1},                                            // surrogate U+D800
      {"\xF4\x90\x80\x80", 0},                                         // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"ok\xD0", 2},     // cut at the end
      {"\xE2\x82x", 0},  // cut in the middle
      {"\xFF", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindInvalidUtf8(c.Text), c.Bad) << c.Text;
}

TEST(Utf8Test, ABrokenSequenceBecomesOneReplacementAndSparesWhatFollows) {
  struct Case {
    std::string_view In;
    std::string_view Out;
  } cases[] = {
      {"a\xE2\x82"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                                 // maximal prefix: one U+FFFD
      {"\xE2\x82\xE2\x82\xAC", "\xEF\xBF\xBD\xE2\x82\xAC"},  // the euro sign after it survives
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // C0 is never a lead byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"Иван", "Иван"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendValidUtf8(out, c.In);
    EXPECT_EQ(out, c.Out);
    EXPECT_TRUE(IsValidUtf8(out));
  }
}

TEST(Utf8Test, CodePointsOutsideUnicodeAreNotWritten) {
  std::string out;
  AppendCodePoint(out, 0xD800);
  AppendCodePoint(out, 0x110000);
  AppendCodePoint(out, 0x1F4DE);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x93\x9E");
}

TEST(Utf8Test, LinesCountEveryKindOfLineEnd) {
  const std::string_view text = "a\r\nb\nc\rd";
  EXPECT_EQ(LineAtOffset(text, 0), 1);
  EXPECT_EQ(LineAtOffset(text, 3), 2);  // 'b'
  EXPECT_EQ(LineAtOffset(text, 5), 3);  // 'c'
  EXPECT_EQ(LineAtOffset(text, 7), 4);  // 'd'
}

TEST(Utf8Test, MessagesNeverCarryControlsOrEndlessText) {
  EXPECT_EQ(QuoteForMessage("a\x1B[2Jb\nc\"d"), "\"a\\x1B[2Jb\\nc\\\"d\"");
  EXPECT_EQ(QuoteForMessage("\xC2\x85"), "\"\\x85\"");  // NEL, a C1 line break
  EXPECT_EQ(QuoteForMessage("абвгд", 3), "\"абв...\"");
  EXPECT_EQ(QuoteForMessage("\xFF"), "\"\xEF\xBF\xBD\"");
}

// Controls give way to the stand-in, byte by byte; everything else, cp866 or UTF-8, stays.
TEST(Utf8Test, LinesOfOurOwnCarryNoControls) {
  EXPECT_EQ(WithoutControls("a\x1B[2Jb\nc\x7F\td"), "a?[2Jb?c??d");
  EXPECT_EQ(WithoutControls("a\rb", ' '), "a b");
  EXPECT_EQ(WithoutControls("Иванов \x8E\xA0"), "Иванов \x8E\xA0");
  std::string out = "x";
  AppendWithoutControls(out, "\x01y");
  EXPECT_EQ(out, "x?y");
}

}  // namespace
}  // namespace text
