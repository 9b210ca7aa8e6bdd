#include "formats/book_form.h"

#include <gtest/gtest.h>

#include "text/cp866.h"

namespace kalmir {
namespace {

using namespace text::literals;

TEST(BookFormTest, NumbersLoseTheirSeparatorsAndArePadded) {
  struct Case {
    std::string_view Text;
    TPhoneImportOptions Options;
    std::string_view Stored;  // empty: refused
    std::string_view Words;   // of the refusal
  } cases[] = {
      {"1234567", {}, "1234567", ""},
      {"123-45-67", {}, "1234567", ""},
      {"(123) 45.67", {}, "1234567", ""},
      {"  12 34  ", {}, "1234   ", ""},
      {"+1234", {}, "1234   ", ""},
      {"1\xC2\xA0"
       "2",
       {},
       "12     ",
       ""},  // a no-break space
      {"5", {}, "5      ", ""},
      {"+7 (495) 123-45-67", {}, "", "has 11 digits"},
      {"+7 (495) 123-45-67", {.KeepLast7 = true}, "1234567", ""},
      {"12345678", {.KeepLast7 = true}, "2345678", ""},
      {"", {}, "", "no digits"},
      {" - ( ) ", {}, "", "no digits"},
      {"+", {}, "", "no digits"},
      {"12+34", {}, "", "\"+\""},
      {"++12", {}, "", "\"+\""},
      {"123x567", {}, "", "\"x\""},
      {"12-4--7", {}, "1247   ", ""},                      // '-' is a separator ...
      {"12-4--7", {.UnitAlphabet = true}, "12-4--7", ""},  // ... unless told otherwise
      {"P1A_H", {.UnitAlphabet = true}, "P1A_H  ", ""},
      {"P1A_H", {}, "", "\"P\""},
      {"12-4--78", {.UnitAlphabet = true}, "", "has 8 digits"},
      {"１２３", {}, "", "neither a digit"},  // full-width digits are not digits here
      {"12\x1B[2J", {}, "", "\\x1B"},         // the message shows it harmlessly
  };
  for (const auto& c : cases) {
    const auto r = BookPhoneFromText(c.Text, c.Options);
    if (c.Stored.empty()) {
      ASSERT_FALSE(r) << c.Text;
      EXPECT_NE(r.Error().Message.find(c.Words), std::string::npos) << r.Error().Message;
      EXPECT_EQ(r.Error().Message.find('\x1B'), std::string::npos);
    } else {
      ASSERT_TRUE(r) << c.Text << ": " << r.Error().Message;
      EXPECT_EQ(r.Value(), c.Stored) << c.Text;
    }
  }
}

TEST(BookFormTest, CommentsBecomeCp866OfAtMost39) {
  const std::string forty(40, 'x');
  std::string fortyEuros;
  for (int i = 0; i < 40; ++i) fortyEuros += "€";
  struct Case {
    std::string Text;
    TCommentImportOptions Options;
    std::string Stored;  // empty: refused
    std::string_view Words;
    int Replaced = 0;  // characters that became "?"
  } cases[] = {
      {"Иван Петров", {}, std::string("Иван Петров"_cp), ""},
      {"Ёлка ё №5", {}, std::string("Ёлка ё №5"_cp), ""},
      {"", {}, " ", ""},
      {"two\r\nlines\tand\nmore", {}, "two lines and more", ""},
      {forty.substr(0, 39), {}, forty.substr(0, 39), ""},
      {forty, {}, "", "40 characters"},
      {forty, {.Truncate = true}, forty.substr(0, 39), ""},
      {"Ж" + std::string(39, 'x'),
       {.Truncate = true},
       std::string("Ж"_cp) + std::string(38, 'x'),
       ""},
      {"price 5€", {}, "", "U+20AC"},
      {"«quoted»", {}, "", "U+00AB"},
      {"broken\xFF", {}, "", "not valid UTF-8"},
      {"price 5€", {.ReplaceUnknown = true}, "price 5?", "", 1},
      {"Grüße «Ёж» 😀", {.ReplaceUnknown = true}, std::string("Gr??e ?Ёж? ?"_cp), "", 5},
      {"broken\xFF", {.ReplaceUnknown = true}, "", "not valid UTF-8"},
      {fortyEuros, {.Truncate = true, .ReplaceUnknown = true}, std::string(39, '?'), "", 40},
  };
  for (const auto& c : cases) {
    int replaced = -1;
    const auto r = BookCommentFromText(c.Text, c.Options, &replaced);
    if (c.Stored.empty()) {
      ASSERT_FALSE(r) << c.Text;
      EXPECT_NE(r.Error().Message.find(c.Words), std::string::npos) << r.Error().Message;
    } else {
      ASSERT_TRUE(r) << c.Text << ": " << r.Error().Message;
      EXPECT_EQ(r.Value(), c.Stored) << c.Text;
      EXPECT_EQ(replaced, c.Replaced) << c.Text;
    }
  }
}

TEST(BookFormTest, ExportDropsThePaddingOnly) {
  EXPECT_EQ(ExportedPhone("1234   "), "1234");
  EXPECT_EQ(ExportedPhone("12-4--7"), "12-4--7");
  EXPECT_EQ(ExportedPhone(" 12"), " 12");
  EXPECT_EQ(ExportedComment(" "), "");
  EXPECT_EQ(ExportedComment("   "), "");
  EXPECT_EQ(ExportedComment(" a "), " a ");
}

}  // namespace
}  // namespace kalmir
