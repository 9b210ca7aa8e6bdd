#include "text/cp866.h"

#include <gtest/gtest.h>

namespace text {
namespace {

using namespace text::literals;

TEST(Cp866Test, EveryPrintableByteSurvivesUtf8RoundTrip) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Utf8FromCp866(one);
    EXPECT_EQ(Cp866FromUtf8(utf8), one) << "byte " << b;
  }
}

TEST(Cp866Test, LiteralsGiveCp866Bytes) {
  struct Case {
    std::string_view Literal;
    std::string_view Bytes;
  } cases[] = {
      {"Записная книжка"_cp, "\x87\xA0\xAF\xA8\xE1\xAD\xA0\xEF \xAA\xAD\xA8\xA6\xAA\xA0"},
      {"Файл"_cp, "\x94\xA0\xA9\xAB"},
      {"Ёё"_cp, "\xF0\xF1"},
      {"│"_cp, "\xB3"},
      {"─"_cp, "\xC4"},
      {"┼"_cp, "\xC5"},
      {"╔═╗"_cp, "\xC9\xCD\xBB"},
      {"░▒▓█"_cp, "\xB0\xB1\xB2\xDB"},
      {"№"_cp, "\xFC"},
      {"F1 Help"_cp, "F1 Help"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Literal, c.Bytes);
    EXPECT_EQ(Cp866FromUtf8(Utf8FromCp866(c.Bytes)), c.Bytes);
  }
}

TEST(Cp866Test, RuntimeConversionMatchesLiteral) {
  EXPECT_EQ(Cp866FromUtf8("Записная книжка"), "Записная книжка"_cp);
  EXPECT_EQ(Utf8FromCp866("Записная книжка"_cp), "Записная книжка");
}

TEST(Cp866Test, DropsWhatHasNoCp866FormAndBrokenUtf8) {
  struct Case {
    std::string_view Utf8;
    std::string_view Cp866;
  } cases[] = {
      {"a\xE2\x82\xAC"
       "b",
       "ab"},  // euro sign: not in cp866
      {"a\xFF"
       "b",
       "ab"},  // never a UTF-8 byte
      {"a\x80"
       "b",
       "ab"},        // lone continuation byte
      {"\xD0", ""},  // truncated sequence at the end
      {"\xD0"
       "A",
       "A"},                       // truncated sequence before ASCII
      {"\xF0\x9F\x98\x80!", "!"},  // emoji: outside cp866
      {"\xE2\x94", ""},            // truncated box drawing
      {"a\xC0\x80", "a"},          // overlong NUL: broken, not a control byte
      {"\xC1\x81", ""},            // overlong 'A'
  };
  for (const auto& c : cases) EXPECT_EQ(Cp866FromUtf8(c.Utf8), c.Cp866) << c.Utf8;
}

TEST(Cp866Test, CodePointsOfTheTable) {
  EXPECT_EQ(Cp866FromCodePoint(U'A'), 'A');
  EXPECT_EQ(Cp866FromCodePoint(U'А'), 0x80);
  EXPECT_EQ(Cp866FromCodePoint(U'я'), 0xEF);
  EXPECT_EQ(Cp866FromCodePoint(U'\u00A0'), 0xFF);
  EXPECT_EQ(Cp866FromCodePoint(U'€'), -1);
  static_assert(Cp866FromCodePoint(U'№') == 0xFC);
}

TEST(Cp866Test, ScreenTableShowsControlBytesAsGlyphs) {
  EXPECT_EQ(kCp866ToUnicode[0x01], U'☺');
  EXPECT_EQ(kCp866ToUnicode[0x10], U'►');
  EXPECT_EQ(kCp866ToUnicode[0x1F], U'▼');
  EXPECT_EQ(kCp866ToUnicode[0x7F], U'⌂');
  EXPECT_EQ(kCp866ToUnicode['A'], U'A');
  EXPECT_EQ(kCp866ToUnicode[0xB3], U'│');
  for (int b = 0; b < 256; ++b) EXPECT_GE(kCp866ToUnicode[b], U' ') << "byte " << b;
}

TEST(Cp866Test, CellGlyphsComeOutAsUtf8) {
  std::string out;
  for (uint8_t b : {0x10, 0x41, 0xA0, 0xB3, 0x7F}) AppendGlyph(out, b);
  EXPECT_EQ(out, "►Aа│⌂");
}

TEST(Cp866Test, TextConversionKeepsLineEnds) {
  EXPECT_EQ(Utf8FromCp866("\x8F\r\n\t"), "П\r\n\t");
  std::string out;
  AppendUtf8(out, 0xC9);
  EXPECT_EQ(out, "╔");
  AppendUtf8FromCp866(out, "\x8F\n");
  EXPECT_EQ(out, "╔П\n");
}

}  // namespace
}  // namespace text
