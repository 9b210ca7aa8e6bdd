#include "formats/call_json.h"

#include <gtest/gtest.h>

#include "text/cp866.h"

namespace kalmir {
namespace {

using namespace text::literals;

constexpr TLocalDate kToday{2025, 3, 5};

TEST(CallJsonTest, TheOneObjectOfACall) {
  struct Case {
    TCallFields Call;
    std::string_view Expected;
  } cases[] = {
      {{"1234567", "1", "05. 3", " 9:05", "Иван"_cp, "-"},
       R"({"number":"1234567","category":"1","date":"05. 3","time":" 9:05",)"
       R"("datetime":"2025-03-05T09:05","name":"Иван","line":"-"})"},
      {{"12--567", "2", "00. 0", " 0:00", std::nullopt, "office"},
       R"({"number":"12--567","category":"2","date":"00. 0","time":" 0:00",)"
       R"("datetime":null,"name":null,"line":"office"})"},
      {{"1234567", "1", "06. 3", "12:00", " ", "-"},
       R"({"number":"1234567","category":"1","date":"06. 3","time":"12:00",)"
       R"("datetime":"2024-03-06T12:00","name":null,"line":"-"})"},
      {{"1\"2\\", "\x01", "05. 3", "24:00", "a\r\nb"_cp, "l\"1"},
       R"({"number":"1\"2\\","category":"\u0001","date":"05. 3","time":"24:00",)"
       R"("datetime":null,"name":"a\r\nb","line":"l\"1"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(CallJson(c.Call, kToday), c.Expected);
}

TEST(CallJsonTest, ExportFormsCarryTheCallNumber) {
  const TCallFields call{"1234567", "1", "05. 3", " 9:05", std::nullopt, "-"};
  std::string lines;
  AppendCallJsonLine(lines, call, kToday, 1);
  AppendCallJsonLine(lines, call, kToday, 2);
  const std::string object = CallJson(call, kToday).substr(1);
  EXPECT_EQ(lines, "{\"n\":1," + object + "\n{\"n\":2," + object + "\n");

  std::string array;
  TCallJsonArray writer;
  writer.Begin(array);
  writer.Add(array, call, kToday, 7);
  writer.Add(array, call, kToday, 8);
  writer.End(array);
  EXPECT_EQ(array, "[\n{\"n\":7," + object + ",\n{\"n\":8," + object + "\n]\n");

  std::string empty;
  writer.Begin(empty);
  writer.End(empty);
  EXPECT_EQ(empty, "[]\n");
}

}  // namespace
}  // namespace kalmir
