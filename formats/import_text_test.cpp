#include "formats/import_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The gate over a file read in pieces (each line one, and the file cut in two at each line
// end) says what it says of the whole file: the same refusal with the same line, or the same
// text.
TEST(ImportTextTest, InPiecesTheGateSaysWhatItSaysOfTheWholeFile) {
  const std::string big(100, 'x');
  const struct {
    std::string Bytes;
    TImportTextOptions Options;
  } cases[] = {
      {"\xEF\xBB\xBFnumber,comment\r\n1,Иван\r\n", {}},
      {std::string("a\nb\n\0c", 6), {}},
      {std::string("a\n\xC8\nb\n\0c\n", 10), {}},
      {"ok\n\xC0\xAF\n", {}},
      {big + "\n", {.Charset = "", .MaxBytes = 99}},
      {"1,\xC8\xE2\xE0\xED\r\n2,\x98\n3,\xC8\n", {.Charset = "windows-1251"}},
      {"1,\xC8\xE2\xE0\xED\r\n2,\xC8\n", {.Charset = "windows-1251"}},
      {"1,charset=windows-1251\n2,\xC8\n", {}},
      {"BEGIN:VCARD\r\nFN:\xC8\xE2\r\nN;CHARSET=windows-1251:\xC8\r\nEND:VCARD\r\n", {}},
      {"\xEF\xBB\xBF\r\nBEGIN:VCARD\r\nFN;CHARSET=UTF-8:\xC8\xE2\r\nEND:VCARD\r\n", {}},
      {"BEGIN:VCARD\r\nFN;CHARSET=koi8-r:\xE9\xD7\r\nEND:VCARD\r\n", {.Charset = "UTF-8"}},
  };
  for (const auto& c : cases) {
    const auto whole = ImportText(c.Bytes, c.Options);
    std::vector<std::vector<std::string_view>> cuts;
    std::vector<std::string_view> lines;
    const std::string_view bytes = c.Bytes;
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = std::min(bytes.find('\n', start), bytes.size() - 1) + 1;
      lines.push_back(bytes.substr(start, end - start));
      cuts.push_back({bytes.substr(0, end), bytes.substr(end)});
      start = end;
    }
    cuts.push_back(lines);
    for (const auto& pieces : cuts) {
      TImportTextPieces gate(c.Options, bytes.substr(0, 4), bytes.size());
      ASSERT_TRUE(gate.InPieces()) << c.Bytes;
      text::TResult<bool> checked = false;
      do {
        for (std::string_view piece : pieces) gate.Check(piece);
        checked = gate.Checked();
      } while (checked && !checked.Value());
      ASSERT_EQ(static_cast<bool>(checked), static_cast<bool>(whole)) << c.Bytes;
      if (!whole) {
        EXPECT_EQ(checked.Error().Text(), whole.Error().Text()) << c.Bytes;
        continue;
      }
      std::string text;
      for (std::string_view piece : pieces) {
        auto t = gate.Text(piece);
        ASSERT_TRUE(t) << c.Bytes;
        text += t.Value();
      }
      EXPECT_EQ(text, whole.Value()) << c.Bytes;
    }
  }
}

TEST(ImportTextTest, WhatCannotBeCutAtLineEndsIsReadWhole) {
  const struct {
    std::string Head;
    std::string Charset;
    bool InPieces;
  } cases[] = {
      {"1,a\n", "", true},
      {"1,a\n", "koi8-r", true},
      {"1,a\n", "utf8", true},
      {"\xFF\xFE"
       "1",
       "", false},
      {"1,a\n", "UTF-16LE", false},
      {"1,a\n", "UTF-32", false},
      {"1,a\n", "no-such-charset", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TImportTextPieces({.Charset = c.Charset}, c.Head, 10).InPieces(), c.InPieces)
        << c.Charset;
}

}  // namespace
}  // namespace kalmir
