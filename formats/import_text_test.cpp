#include "formats/import_text.h"

#include <gtest/gtest.h>

namespace kalmir {
namespace {

TEST(ImportTextTest, Utf8PassesAndLosesItsByteOrderMark) {
  auto r = ImportText("\xEF\xBB\xBFnumber,comment\r\n1,Иван\r\n");
  ASSERT_TRUE(r) << r.Error().Text();
  EXPECT_EQ(r.Value(), "number,comment\r\n1,Иван\r\n");
  EXPECT_EQ(ImportText("").Value(), "");
}

TEST(ImportTextTest, WhatIsNoTextIsRefusedWithItsLine) {
  struct Case {
    std::string Bytes;
    TImportTextOptions Options;
    int Line;
    std::string_view Words;
  } cases[] = {
      {std::string("a\nb\n\0c", 6), {}, 3, "NUL"},
      {"a\r\n\x89PNG\r\n", {}, 2, "not UTF-8"},
      {"ok\n\xC0\xAF\n", {}, 2, "not UTF-8"},
      {std::string(100, 'x'), {.Charset = "", .MaxBytes = 99}, 0, "larger than"},
      {"abc", {.Charset = "no-such-charset"}, 0, "not known"},
      {"abc", {.Charset = "../../etc/x"}, 0, "not usable"},
      {std::string("\xFF\xFE\x41\x00\x00", 5), {}, 1, "ends inside a character"},
      {std::string("\xFF\xFE\x41\x00\x00\x00", 6), {}, 1, "NUL"},
      {"\xFE", {.Charset = "UTF-8"}, 1, "not UTF-8"},
      // Only a vCard declares its charset; a CSV that names one in its text does not.
      {"1,charset=windows-1251\n2,\xC8\n", {}, 2, "not UTF-8"},
  };
  for (const auto& c : cases) {
    const auto r = ImportText(c.Bytes, c.Options);
    ASSERT_FALSE(r) << c.Bytes;
    EXPECT_EQ(r.Error().Line, c.Line) << c.Bytes;
    EXPECT_NE(r.Error().Message.find(c.Words), std::string::npos) << r.Error().Message;
  }
}

TEST(ImportTextTest, OtherCharsetsAreConverted) {
  struct Case {
    std::string Bytes;
    TImportTextOptions Options;
    std::string_view Text;
  } cases[] = {
      // Named by the caller.
      {"1,\xC8\xE2\xE0\xED\r\n", {.Charset = "windows-1251"}, "1,Иван\r\n"},
      {"1,\x88\xA2\xA0\xAD\r\n", {.Charset = "CP866"}, "1,Иван\r\n"},
      // A byte order mark of UTF-16 or UTF-32.
      {std::string("\xFF\xFE"
                   "1\0,\0\x18\x04\n\0",
                   10),
       {},
       "1,И\n"},
      {std::string("\xFE\xFF\0"
                   "1\0,\x04\x18",
                   8),
       {},
       "1,И"},
      {std::string("\xFF\xFE\0\0"
                   "1\0\0\0",
                   8),
       {},
       "1"},
      // Declared inside a vCard that is not UTF-8.
      {"BEGIN:VCARD\r\nFN;CHARSET=windows-1251:\xC8\xE2\xE0\xED\r\nEND:VCARD\r\n",
       {},
       "BEGIN:VCARD\r\nFN;CHARSET=windows-1251:Иван\r\nEND:VCARD\r\n"},
  };
  for (const auto& c : cases) {
    auto r = ImportText(c.Bytes, c.Options);
    ASSERT_TRUE(r) << r.Error().Text();
    EXPECT_EQ(r.Value(), c.Text);
  }
}

TEST(ImportTextTest, ADeclaredUtf8DoesNotExcuseBrokenBytes) {
  const auto r = ImportText("BEGIN:VCARD\r\nFN;CHARSET=UTF-8:\xC8\xE2\r\nEND:VCARD\r\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.Error().Line, 2);
}

}  // namespace
}  // namespace kalmir
