#include "formats/csv_writer.h"

#include <gtest/gtest.h>

#include "text/cp866.h"

namespace kalmir {
namespace {

using namespace text::literals;

TEST(CsvWriterTest, QuotesOnlyWhereAFieldNeedsIt) {
  struct Case {
    std::string_view Field;
    std::string_view Written;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {" 9:05", " 9:05"},  // spaces belong to the field
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"Иван", "Иван"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
      {"bad\xFF,\"", "\"bad\xEF\xBF\xBD,\"\"\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendCsvField(out, c.Field, true);
    EXPECT_EQ(out, c.Written);
  }
}

TEST(CsvWriterTest, Cp866FieldsAreConvertedAndQuotedAlike) {
  std::string out;
  AppendCsvFieldCp866(out, "Иванов, \"Иван\""_cp, true);
  AppendCsvFieldCp866(out, "1234567");
  EndCsvRecord(out);
  EXPECT_EQ(out, "\"Иванов, \"\"Иван\"\"\",1234567\r\n");
}

TEST(CsvWriterTest, RecordsEndWithCrLf) {
  std::string out;
  AppendCsvRecord(out, {"n", "number", "name"});
  AppendCsvRecord(out, {""});
  EXPECT_EQ(out, "n,number,name\r\n\r\n");
}

}  // namespace
}  // namespace kalmir
