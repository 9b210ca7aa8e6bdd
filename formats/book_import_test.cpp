#include "formats/book_import.h"

#include <gtest/gtest.h>

#include "formats/book_export.h"
#include "formats/import_text.h"
#include "text/cp866.h"

namespace kalmir {
namespace {

using namespace text::literals;

struct TEntry {
  std::string Phone, Comment;
  int Line = 0;
  friend bool operator==(const TEntry&, const TEntry&) = default;
};

std::ostream& operator<<(std::ostream& os, const TEntry& e) {
  return os << "{" << text::Utf8FromCp866(e.Phone) << "|" << text::Utf8FromCp866(e.Comment) << "|"
            << e.Line << "}";
}

struct TRead {
  std::vector<TEntry> Accepted;
  std::vector<text::TFormatError> Refused;
  std::optional<text::TFormatError> Failure;
  TBookFileFormat Format = TBookFileFormat::Csv;
};

TRead Read(std::string_view text, const TBookImportOptions& options = {}) {
  TRead read;
  const auto r = ReadBookText(
      text, options,
      [&](TImportedEntry&& e) {
        read.Accepted.push_back({e.Phone, e.Comment, e.Line});
      },
      [&](const text::TFormatError& e) { read.Refused.push_back(e); });
  if (r) {
    read.Format = r.Value().Format;
    EXPECT_EQ(r.Value().Accepted, static_cast<int>(read.Accepted.size()));
    EXPECT_EQ(r.Value().Refused, static_cast<int>(read.Refused.size()));
  } else {
    read.Failure = r.Error();
  }
  return read;
}

// The text fed as the given pieces, read as Read reads it whole.
TRead ReadInPieces(const std::vector<std::string_view>& pieces,
                   const TBookImportOptions& options = {}) {
  TRead read;
  TBookTextReader reader(
      options,
      [&](TImportedEntry&& e) {
        read.Accepted.push_back({e.Phone, e.Comment, e.Line});
      },
      [&](const text::TFormatError& e) { read.Refused.push_back(e); });
  for (std::string_view piece : pieces)
    if (!reader.Feed(piece)) break;
  const auto r = reader.Finish();
  if (r)
    read.Format = r.Value().Format;
  else
    read.Failure = r.Error();
  return read;
}

void ExpectSameRead(const TRead& whole, const TRead& pieces, const std::string& what) {
  EXPECT_EQ(pieces.Accepted, whole.Accepted) << what;
  ASSERT_EQ(pieces.Refused.size(), whole.Refused.size()) << what;
  for (std::size_t i = 0; i < whole.Refused.size(); ++i)
    EXPECT_EQ(pieces.Refused[i].Text(), whole.Refused[i].Text()) << what;
  EXPECT_EQ(pieces.Format, whole.Format) << what;
  ASSERT_EQ(pieces.Failure.has_value(), whole.Failure.has_value()) << what;
  if (whole.Failure) {
    EXPECT_EQ(pieces.Failure->Text(), whole.Failure->Text()) << what;
  }
}

// Wherever the pieces are cut (in a quoted field, between CR and LF, in a folded line, before
// a doubled quote), the entries, refusals and failures are those of the whole text, with the
// same lines.
TEST(BookImportTest, APieceAtATimeReadsAsTheWholeText) {
  const std::string_view texts[] = {
      "number,comment\r\n1234567,\"Петров, \"\"Иван\"\"\"\r\n765,\"две\r\nстроки\"\r\n+7 495 "
      "123-45-67,x\r\n1,2,3\r\n",
      "\n\n  \n5551234,a\r5551235,b\n5551236",
      "5551234,ok\n\"5551235,broken\n",
      "5551234,ok\n555\"1234,x\n",
      "\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Очень длинное\r\n  имя\r\nTEL:555-1234\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:=D0=98=\r\n=D0=B2\r\nTEL;CELL:"
      "12\r\n"
      "AGENT:\r\nBEGIN:VCARD\r\nTEL:99\r\nEND:VCARD\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:без\r\nEND:"
      "VCARD\r\n",
      "BEGIN:VCARD\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nFN:x\n",
      "BEGIN:VCARD\nTEL:1\nEND:VCARD\njunk\n",
  };
  for (std::string_view text : texts) {
    const TRead whole = Read(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
      ExpectSameRead(whole, ReadInPieces({text.substr(0, cut), text.substr(cut)}),
                     std::string(text) + " cut at " + std::to_string(cut));
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
    ExpectSameRead(whole, ReadInPieces(bytes), std::string(text) + " a byte at a time");
  }
}

TEST(BookImportTest, CsvWithAndWithoutItsHeader) {
  struct Case {
    const char* What;
    std::string_view Text;
    std::vector<TEntry> Accepted;
  } cases[] = {
      {"the export's header",
       "number,comment\r\n1234567,Иван\r\n765,\"Петров, Иван\"\r\n",
       {{"1234567", std::string("Иван"_cp), 2}, {"765    ", std::string("Петров, Иван"_cp), 3}}},
      {"no header, LF, blank lines",
       "\n1234567,Иван\n\n 12 34 ,x\n",
       {{"1234567", std::string("Иван"_cp), 2}, {"1234   ", "x", 4}}},
      {"a header in another order, other columns, any case",
       "Name,Extra,PHONE\r\nAnna,?,+1 234\r\n",
       {{"1234   ", "Anna", 2}}},
      {"the call export reads too",
       "n,number,category,date,time,name\r\n1,1234567,1,05. 3, 9:05,Иван\r\n",
       {{"1234567", std::string("Иван"_cp), 2}}},
      {"a first entry whose comment looks like a header",
       "1234567,tel\r\n2,phone\r\n",
       {{"1234567", "tel", 1}, {"2      ", "phone", 2}}},
      {"a number without comment", "1234567\r\n1\r\n", {{"1234567", " ", 1}, {"1      ", " ", 2}}},
      {"a comment across lines",
       "1,\"two\r\nlines\"\r\n2,b\r\n",
       {{"1      ", "two lines", 1}, {"2      ", "b", 3}}},
  };
  for (const auto& c : cases) {
    const TRead r = Read(c.Text);
    EXPECT_FALSE(r.Failure) << c.What;
    EXPECT_EQ(r.Format, TBookFileFormat::Csv);
    EXPECT_EQ(r.Accepted, c.Accepted) << c.What;
    EXPECT_TRUE(r.Refused.empty()) << c.What << ": " << r.Refused[0].Text();
  }
}

TEST(BookImportTest, EntriesThatCannotBeTakenAreRefusedWithTheirLine) {
  const TRead r = Read(
      "number,comment\r\n"
      "+7 495 123 45 67,Москва\r\n"  // 2: too long
      "1234567,€uro\r\n"             // 3: no cp866 form
      "7654321," +
      std::string(40, 'x') +
      "\r\n"       // 4: too long a comment
      "abc,x\r\n"  // 5: not a number
      ",x\r\n"     // 6: empty
      "1,ok\r\n");
  EXPECT_FALSE(r.Failure);
  ASSERT_EQ(r.Refused.size(), 5u);
  const int lines[] = {2, 3, 4, 5, 6};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(r.Refused[k].Line, lines[k]) << r.Refused[k].Message;
  EXPECT_NE(r.Refused[0].Message.find("11 digits"), std::string::npos);
  EXPECT_EQ(r.Accepted, (std::vector<TEntry>{{"1      ", "ok", 7}}));

  TBookImportOptions lenient;
  lenient.Phone.KeepLast7 = true;
  lenient.Comment.Truncate = true;
  const TRead l =
      Read("+7 495 123 45 67,Москва\r\n7654321," + std::string(40, 'x') + "\r\n", lenient);
  EXPECT_EQ(l.Accepted, (std::vector<TEntry>{{"1234567", std::string("Москва"_cp), 1},
                                             {"7654321", std::string(39, 'x'), 2}}));
}

TEST(BookImportTest, AHeaderlessRecordOfThreeFieldsIsRefused) {
  const TRead r = Read("1,a,b\r\n2,c\r\n");
  ASSERT_EQ(r.Refused.size(), 1u);
  EXPECT_EQ(r.Refused[0].Line, 1);
  EXPECT_EQ(r.Accepted.size(), 1u);
}

TEST(BookImportTest, ABrokenFileStopsTheReading) {
  const TRead csv = Read("1,a\r\n2,\"b\r\n");
  ASSERT_TRUE(csv.Failure);
  EXPECT_EQ(csv.Failure->Line, 2);
  const TRead vcard = Read("BEGIN:VCARD\r\nTEL:1\r\n");
  ASSERT_TRUE(vcard.Failure);
  EXPECT_EQ(vcard.Failure->Line, 1);
}

TEST(BookImportTest, EveryTelOfACardIsAnEntry) {
  const TRead r = Read(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван\r\nTEL;TYPE=CELL:123-45-67\r\n"
      "TEL;TYPE=HOME:+7 (495) 000-00-00\r\nTEL:765\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Email only\r\nEMAIL:a@b\r\nEND:VCARD\r\n");
  EXPECT_EQ(r.Format, TBookFileFormat::VCard);
  EXPECT_EQ(r.Accepted, (std::vector<TEntry>{{"1234567", std::string("Иван"_cp), 4},
                                             {"765    ", std::string("Иван"_cp), 6}}));
  ASSERT_EQ(r.Refused.size(), 2u);
  EXPECT_EQ(r.Refused[0].Line, 5);
  EXPECT_EQ(r.Refused[1].Line, 8);
  EXPECT_NE(r.Refused[1].Message.find("no TEL"), std::string::npos);
}

TEST(BookImportTest, TheFormIsTakenFromTheFirstLine) {
  EXPECT_EQ(DetectBookFileFormat("\r\n  begin:vcard \r\n"), TBookFileFormat::VCard);
  EXPECT_EQ(DetectBookFileFormat("number,comment\r\nBEGIN:VCARD\r\n"), TBookFileFormat::Csv);
  EXPECT_EQ(DetectBookFileFormat(""), TBookFileFormat::Csv);
}

// Export in each form, read back through the import gate: the same entries.
TEST(BookImportTest, AnExportedBookComesBackUnchanged) {
  const std::vector<TEntry> book = {
      {"1234567", std::string("Иван Петров"_cp)},
      {"12-4--7", std::string("Петров, \"Ваня\"; \\ №1"_cp)},
      {"5      ", " "},
      {"765    ", std::string(39, 'z')},
      {"P1A_H  ", "unit letters"},
  };
  for (const auto format : {TBookExportFormat::Csv, TBookExportFormat::VCard}) {
    TBookExporter exporter(format);
    std::string out;
    exporter.Begin(out);
    for (const auto& e : book) exporter.Add(out, e.Phone, e.Comment);
    auto text = ImportText(out);
    ASSERT_TRUE(text);
    TBookImportOptions options;
    options.Phone.UnitAlphabet = true;
    const TRead r = Read(text.Value(), options);
    EXPECT_FALSE(r.Failure);
    EXPECT_TRUE(r.Refused.empty());
    ASSERT_EQ(r.Accepted.size(), book.size());
    for (std::size_t k = 0; k < book.size(); ++k) {
      EXPECT_EQ(r.Accepted[k].Phone, book[k].Phone);
      EXPECT_EQ(r.Accepted[k].Comment, book[k].Comment);
    }
  }
}

}  // namespace
}  // namespace kalmir
