#include "formats/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {
namespace {

using namespace text::literals;

TEST(JsonWriterTest, StringsAreEscapedAsRfc8259Asks) {
  struct Case {
    std::string_view In;
    std::string_view Out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string_view("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\x7F\""},
      {"Иван €", "\"Иван €\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"a\xFF"
       "b\xE2\x82",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.In);
    EXPECT_EQ(out, c.Out);
    EXPECT_TRUE(text::IsValidUtf8(out));
  }
}

TEST(JsonWriterTest, Cp866StringsComeOutAsUtf8) {
  std::string out;
  AppendJsonStringCp866(out, "Иван \"И\"\n"_cp);
  EXPECT_EQ(out, "\"Иван \\\"И\\\"\\n\"");
}

TEST(JsonWriterTest, CommasAndColonsFollowTheNesting) {
  std::string out;
  TJsonWriter json(out);
  json.BeginObject();
  json.Field("a", 1);
  json.Key("b");
  json.BeginArray();
  json.Int(-2);
  json.BeginObject();
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.Null();
  json.Bool(true);
  json.EndArray();
  json.Field("c", "x");
  json.Field("d", false);
  json.Field("e", 0.25);
  json.EndObject();
  EXPECT_EQ(out, R"({"a":1,"b":[-2,{},[],null,true],"c":"x","d":false,"e":0.25})");
}

TEST(JsonWriterTest, NumbersAreExactAndNeverInvalid) {
  std::string out;
  TJsonWriter json(out);
  json.BeginArray();
  json.Int(std::numeric_limits<std::int64_t>::min());
  json.Double(0.1);
  json.Double(1e300);
  json.Double(std::nan(""));
  json.Double(std::numeric_limits<double>::infinity());
  json.Double(3);
  json.EndArray();
  EXPECT_EQ(out, "[-9223372036854775808,0.1,1e+300,null,null,3]");
}

}  // namespace
}  // namespace kalmir
