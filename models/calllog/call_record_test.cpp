#include "models/calllog/call_record.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace kalmir {
namespace {

std::string BytesOf(const TCallRecord& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

TEST(CallRecordTest, FieldsLieBackToBackWithTheirLengthBytes) {
  const TCallRecord rec = MakeCallRecord("8125551", "2", "05. 3", " 9:05");
  const std::string bytes = BytesOf(rec);
  ASSERT_EQ(bytes.size(), 22u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x07" "8125551", 8));
  EXPECT_EQ(bytes.substr(8, 2), std::string("\x01" "2", 2));
  EXPECT_EQ(bytes.substr(10, 6), std::string("\x05\x30\x35\x2E\x20\x33", 6));
  EXPECT_EQ(bytes.substr(16, 6), std::string("\x05\x20\x39\x3A\x30\x35", 6));
}

TEST(CallRecordTest, CallsAreTheSameByNumberDateAndTimeOnly) {
  const TCallRecord base = MakeCallRecord("8125551", "2", "05. 3", " 9:05");
  struct Case {
    TCallRecord Other;
    bool Same;
  } cases[] = {
      {MakeCallRecord("8125551", "2", "05. 3", " 9:05"), true},
      {MakeCallRecord("8125551", "7", "05. 3", " 9:05"), true},
      {MakeCallRecord("8125552", "2", "05. 3", " 9:05"), false},
      {MakeCallRecord("812555", "2", "05. 3", " 9:05"), false},
      {MakeCallRecord("8125551", "2", "05. 4", " 9:05"), false},
      {MakeCallRecord("8125551", "2", "05. 3", " 9:06"), false},
      {MakeCallRecord("", "", "", ""), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameCall(base, c.Other), c.Same) << c.Other.Number.Str() << c.Other.Date.Str()
                                               << c.Other.Time.Str();
  }
}

TEST(CallRecordTest, BytesBeyondTheLengthDoNotMakeAnotherCall) {
  TCallRecord a = MakeCallRecord("12", "", "", "");
  TCallRecord b = a;
  reinterpret_cast<char*>(&b)[5] = 'x';  // a character slot of Number that is not in use
  EXPECT_TRUE(SameCall(a, b));
}

TEST(CallRecordTest, IdentificationSaysHowMuchOfTheNumberTheUnitMadeOut) {
  const struct {
    const char* Number;
    TIdentification Expected;
  } cases[] = {
      {"8125551", TIdentification::Full},    {"81-5551", TIdentification::Partial},
      {"-------", TIdentification::None},    {"---    ", TIdentification::Partial},
      {"", TIdentification::None},           {"P_AH 12", TIdentification::Full},
  };
  for (const auto& c : cases) EXPECT_EQ(IdentificationOf(c.Number), c.Expected) << c.Number;
}

}  // namespace
}  // namespace kalmir
