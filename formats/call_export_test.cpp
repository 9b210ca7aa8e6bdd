#include "formats/call_export.h"

#include <gtest/gtest.h>

#include "text/cp866.h"

namespace kalmir {
namespace {

using namespace text::literals;

constexpr TLocalDate kToday{2025, 3, 5};

std::string Export(TCallExportFormat format, const std::vector<TCallFields>& calls) {
  TCallExporter exporter(format, kToday);
  std::string out;
  exporter.Begin(out);
  std::int64_t n = 1;
  for (const auto& c : calls) exporter.Add(out, n++, c);
  exporter.End(out);
  return out;
}

const std::vector<TCallFields> kCalls = {
    {"1234567", "1", "05. 3", " 9:05", "Петров, Иван"_cp, "-"},
    {"12--567", "2", "00. 0", " 0:00", std::nullopt, "-"},
};

TEST(CallExportTest, Csv) {
  EXPECT_EQ(Export(TCallExportFormat::Csv, kCalls),
            "n,number,category,date,time,name,datetime\r\n"
            "1,1234567,1,05. 3, 9:05,\"Петров, Иван\",2025-03-05T09:05\r\n"
            "2,12--567,2,00. 0, 0:00,,\r\n");
  EXPECT_EQ(Export(TCallExportFormat::Csv, {}), "n,number,category,date,time,name,datetime\r\n");
}

TEST(CallExportTest, CsvDatetimeTakesTheYearRuleAndIsEmptyWithoutACalendarDay) {
  struct Case {
    std::string_view Date, Time, Row;
  } cases[] = {
      {"05. 3", "23:59", "1,1,1,05. 3,23:59,,2025-03-05T23:59"},
      {"06. 3", " 0:00", "1,1,1,06. 3, 0:00,,2024-03-06T00:00"},  // tomorrow: last year
      {"31.12", " 9:05", "1,1,1,31.12, 9:05,,2024-12-31T09:05"},
      {"29. 2", "12:00", "1,1,1,29. 2,12:00,,2024-02-29T12:00"},
      {"31. 2", "12:00", "1,1,1,31. 2,12:00,,"},
      {"00. 0", " 0:00", "1,1,1,00. 0, 0:00,,"},
      {"05. 3", "24:00", "1,1,1,05. 3,24:00,,"},
  };
  for (const auto& c : cases) {
    const std::string out =
        Export(TCallExportFormat::Csv, {{"1", "1", c.Date, c.Time, std::nullopt, "-"}});
    EXPECT_EQ(out.substr(out.find("\r\n") + 2), std::string(c.Row) + "\r\n") << c.Date;
  }
}

TEST(CallExportTest, JsonFormsAndNcid) {
  const std::string first =
      R"({"n":1,"number":"1234567","category":"1","date":"05. 3","time":" 9:05",)"
      R"("datetime":"2025-03-05T09:05","name":"Петров, Иван","line":"-"})";
  const std::string second =
      R"({"n":2,"number":"12--567","category":"2","date":"00. 0","time":" 0:00",)"
      R"("datetime":null,"name":null,"line":"-"})";
  EXPECT_EQ(Export(TCallExportFormat::Json, kCalls), "[\n" + first + ",\n" + second + "\n]\n");
  EXPECT_EQ(Export(TCallExportFormat::JsonLines, kCalls), first + "\n" + second + "\n");
  EXPECT_EQ(Export(TCallExportFormat::Ncid, kCalls),
            "CID: *DATE*03052025*TIME*0905*LINE*-*NMBR*1234567*MESG*NONE*NAME*Петров, Иван*\r\n"
            "CID: *DATE*00002025*TIME*0000*LINE*-*NMBR*12--567*MESG*NONE*NAME*NO NAME*\r\n");
}

TEST(CallExportTest, FormatNames) {
  EXPECT_EQ(CallExportFormatNamed("jsonl"), TCallExportFormat::JsonLines);
  EXPECT_EQ(CallExportFormatNamed("ncid"), TCallExportFormat::Ncid);
  EXPECT_FALSE(CallExportFormatNamed("xml"));
}

}  // namespace
}  // namespace kalmir
