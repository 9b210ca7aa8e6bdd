#include "formats/book_export.h"

#include <gtest/gtest.h>

#include "text/cp866.h"

namespace kalmir {
namespace {

using namespace text::literals;

TEST(BookExportTest, CsvAndVCardShowTheEntriesWithoutTheirPadding) {
  TBookExporter csv(TBookExportFormat::Csv);
  std::string out;
  csv.Begin(out);
  csv.Add(out, "1234   ", "Иван, \"И\""_cp);
  csv.Add(out, "12-4--7", " ");
  EXPECT_EQ(out, "number,comment\r\n1234,\"Иван, \"\"И\"\"\"\r\n12-4--7,\r\n");

  TBookExporter vcard(TBookExportFormat::VCard);
  out.clear();
  vcard.Begin(out);
  vcard.Add(out, "1234   ", "Иван; И"_cp);
  vcard.Add(out, "12-4--7", " ");
  EXPECT_EQ(out,
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Иван\\; И\r\nTEL:1234\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nTEL:12-4--7\r\nEND:VCARD\r\n");
  EXPECT_EQ(BookExportFormatNamed("vcard"), TBookExportFormat::VCard);
  EXPECT_FALSE(BookExportFormatNamed("ldif"));
}

}  // namespace
}  // namespace kalmir
