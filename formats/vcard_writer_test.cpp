#include "formats/vcard_writer.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace kalmir {
namespace {

TEST(VCardWriterTest, ACardOfANameAndANumber) {
  std::string out;
  AppendVCard(out, "Иван Петров", "1234567");
  EXPECT_EQ(out, "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Иван Петров\r\nTEL:1234567\r\nEND:VCARD\r\n");
}

TEST(VCardWriterTest, TextIsEscaped) {
  struct Case {
    std::string_view Text;
    std::string_view Line;
  } cases[] = {
      {"a\\b", "FN:a\\\\b\r\n"},
      {"Petrov, Ivan; Jr.", "FN:Petrov\\, Ivan\\; Jr.\r\n"},
      {"one\r\ntwo\nthree\rfour", "FN:one\\ntwo\\nthree\\nfour\r\n"},
      {"tab\there\x01", "FN:tab here \r\n"},
      {"bad\xFF", "FN:bad\xEF\xBF\xBD\r\n"},
      {"", "FN:\r\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendVCardTextLine(out, "FN", c.Text);
    EXPECT_EQ(out, c.Line);
  }
}

TEST(VCardWriterTest, LongLinesFoldAt75OctetsBetweenCharacters) {
  // Two-byte letters, escapes and a four-byte sign, so that a naive cut would land inside.
  std::string text;
  for (int k = 0; k < 30; ++k) text += "Ж,\xF0\x9F\x93\x9E";
  std::string out;
  AppendVCardTextLine(out, "FN", text);
  ASSERT_GE(out.size(), 2u);
  std::string unfolded;
  std::size_t start = 0;
  int physical = 0;
  while (start < out.size()) {
    const std::size_t end = out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.substr(start, end - start);
    EXPECT_LE(line.size(), 75u);
    EXPECT_TRUE(text::IsValidUtf8(line)) << "line " << physical;
    EXPECT_NE(line.back(), '\\') << "an escape pair cut in two";
    if (physical++ > 0) {
      ASSERT_EQ(line.front(), ' ');
      unfolded += line.substr(1);
    } else {
      unfolded += line;
    }
    start = end + 2;
  }
  EXPECT_GT(physical, 3);
  std::string expected = "FN:";
  for (int k = 0; k < 30; ++k) expected += "Ж\\,\xF0\x9F\x93\x9E";
  EXPECT_EQ(unfolded, expected);
}

}  // namespace
}  // namespace kalmir
