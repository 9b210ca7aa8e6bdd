#include "text/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// "Не могу открыть" in code page 866.
const std::string kCp866Text = "\x8D\xA5 \xAC\xAE\xA3\xE3 \xAE\xE2\xAA\xE0\xEB\xE2\xEC";

TEST(CharsetTest, Cp866TextInAnotherCharset) {
  const struct {
    const char* Charset;
    std::string Expected;
  } cases[] = {
      {"UTF-8", "Не могу открыть"},
      {"utf8", "Не могу открыть"},
      {"CP866", kCp866Text},
      {"KOI8-R", "\xEE\xC5 \xCD\xCF\xC7\xD5 \xCF\xD4\xCB\xD2\xD9\xD4\xD8"},
      {"ISO-8859-1", "?? ???? ???????"},
      {"no-such-charset", "?? ???? ???????"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp866ToCharset(kCp866Text, c.Charset), c.Expected) << c.Charset;
}

TEST(CharsetTest, LineEndsAndPseudographicsPassThrough) {
  EXPECT_EQ(Cp866ToCharset("a\n\xC9\xCD\xBB\xB0\xFC", "UTF-8"), "a\n╔═╗░№");
}

// The names iconv itself takes for UTF-8, whoever asks: a file's charset, an option, the
// terminal's locale.
TEST(CharsetTest, TheNamesOfUtf8) {
  const struct {
    const char* Name;
    bool Utf8;
  } cases[] = {
      {"UTF-8", true}, {"utf-8", true},          {"utf8", true},
      {"Utf8", true},  {"UTF-16", false},        {"CP866", false},
      {"", false},     {"UTF-8//IGNORE", false}, {"ANSI_X3.4-1968", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8Name(c.Name), c.Utf8) << c.Name;
}

TEST(CharsetTest, OtherCharsetsBecomeUtf8OrSayWhyNot) {
  auto koi = ConvertToUtf8("\xEE\xC5\n", "KOI8-R");
  ASSERT_TRUE(koi.Ok()) << koi.Error().Text();
  EXPECT_EQ(koi.Value(), "Не\n");
  EXPECT_NE(ConvertToUtf8("a", "no-such-charset").Error().Message.find("not known"),
            std::string::npos);
  EXPECT_NE(ConvertToUtf8("a", "UTF-8//IGNORE").Error().Message.find("not usable"),
            std::string::npos);
  const auto bad = ConvertToUtf8("ok\n\xFF", "UTF-8");
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Error().Line, 2);
}

}  // namespace
}  // namespace text
