#include "formats/csv_reader.h"

#include <gtest/gtest.h>

#include "formats/csv_writer.h"

namespace kalmir {
namespace {

using TRecords = std::vector<std::vector<std::string>>;

// Every record of text, or the error that stopped the reading.
TRecords ReadAll(std::string_view text, text::TFormatError* error = nullptr,
                 std::vector<int>* lines = nullptr) {
  TCsvReader reader(text);
  TRecords records;
  std::vector<std::string> fields;
  for (;;) {
    const TCsvStep step = reader.Next(fields);
    if (step == TCsvStep::End) break;
    if (step == TCsvStep::Error) {
      if (error) *error = reader.Error();
      break;
    }
    records.push_back(fields);
    if (lines) lines->push_back(reader.RecordLine());
  }
  return records;
}

TEST(CsvReaderTest, ReadsWhatRfc4180Allows) {
  struct Case {
    std::string_view Text;
    TRecords Records;
  } cases[] = {
      {"", {}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},    // LF, no final line end
      {"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},  // a lone CR
      {"\"a,b\",c", {{"a,b", "c"}}},
      {"\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},
      {"\"\"", {{""}}},
      {"\"\"\"\"", {{"\""}}},
      {"\"two\r\nlines\",x\r\ny", {{"two\r\nlines", "x"}, {"y"}}},
      {"\"lf\nonly\"", {{"lf\nonly"}}},
      {",", {{"", ""}}},
      {"a,,", {{"a", "", ""}}},
      {"\r\n\r\n", {{""}, {""}}},
      {" a , b ", {{" a ", " b "}}},
      {"1234567,\"Иванов, Иван\"\r\n", {{"1234567", "Иванов, Иван"}}},
      {"\"a\",\"b\"\r\n", {{"a", "b"}}},
  };
  for (const auto& c : cases) {
    text::TFormatError error;
    EXPECT_EQ(ReadAll(c.Text, &error), c.Records) << c.Text;
    EXPECT_EQ(error.Message, "") << c.Text;
  }
}

TEST(CsvReaderTest, RecordsKnowTheLineTheyBeginOn) {
  std::vector<int> lines;
  ReadAll("a\r\n\"b\r\nc\nd\",e\nf\rg", nullptr, &lines);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 5, 6}));
}

TEST(CsvReaderTest, BrokenFilesAreReportedWithTheirLine) {
  struct Case {
    std::string_view Text;
    int Line;
    std::string_view Words;
  } cases[] = {
      {"a,b\r\nc,\"d\r\ne\r\n", 2, "not closed"},
      {"\"", 1, "not closed"},
      {"a\n\"x\"y,z", 2, "after the closing quote"},
      {"a\n\"x\r\n\" y", 3, "after the closing quote"},
      {"a\nb\"c", 2, "does not begin with one"},
  };
  for (const auto& c : cases) {
    text::TFormatError error;
    ReadAll(c.Text, &error);
    EXPECT_EQ(error.Line, c.Line) << c.Text;
    EXPECT_NE(error.Message.find(c.Words), std::string::npos) << error.Message;
  }
}

TEST(CsvReaderTest, ARecordOfEndlessFieldsIsRefused) {
  const std::string text(kMaxCsvFields + 5, ',');
  text::TFormatError error;
  ReadAll(text, &error);
  EXPECT_EQ(error.Line, 1);
  EXPECT_NE(error.Message.find("fields"), std::string::npos);
}

TEST(CsvReaderTest, AfterAnErrorTheReaderStaysStopped) {
  TCsvReader reader("a\n\"b");
  std::vector<std::string> fields;
  EXPECT_EQ(reader.Next(fields), TCsvStep::Record);
  EXPECT_EQ(reader.Next(fields), TCsvStep::Error);
  EXPECT_EQ(reader.Next(fields), TCsvStep::Error);
}

TEST(CsvReaderTest, WhatTheWriterWritesReadsBackTheSame) {
  const TRecords records = {
      {"n", "number", "category", "date", "time", "name"},
      {"1", "12--567", "1", "05. 3", " 9:05", "Иванов, \"Ваня\""},
      {"2", "", "", "", "", ""},
      {"three\r\nlines\nhere\r", "a\"", "\"", ",", " ", "\"\""},
      {""},
  };
  std::string text;
  for (const auto& r : records) {
    bool first = true;
    for (const auto& f : r) {
      AppendCsvField(text, f, first);
      first = false;
    }
    EndCsvRecord(text);
  }
  text::TFormatError error;
  EXPECT_EQ(ReadAll(text, &error), records);
  EXPECT_EQ(error.Message, "");
}

}  // namespace
}  // namespace kalmir
