#include "models/fields/counted_string.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace kalmir {
namespace {

template <std::size_t N>
std::string BytesOf(const TCountedString<N>& s) {
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

template <std::size_t N>
TCountedString<N> FromBytes(const std::string& bytes) {
  TCountedString<N> s;
  std::memcpy(&s, bytes.data(), sizeof s);
  return s;
}

TEST(CountedStringTest, LiesInMemoryAsTheFileFieldDoes) {
  static_assert(sizeof(TCountedString<7>) == 8);
  static_assert(sizeof(TCountedString<39>) == 40);
  EXPECT_EQ(BytesOf(TCountedString<5>(" 9:05")), std::string("\x05 9:05", 6));
  EXPECT_EQ(BytesOf(TCountedString<5>("ab")), std::string("\x02" "ab\0\0\0", 6));
}

TEST(CountedStringTest, AssignCutsToCapacityAndClearsTheRest) {
  TCountedString<7> s("12345678901");
  EXPECT_EQ(s.Str(), "1234567");
  s.Assign("");
  EXPECT_EQ(BytesOf(s), std::string(8, '\0'));
}

TEST(CountedStringTest, LengthByteBeyondTheFieldIsClamped) {
  const auto s = FromBytes<7>(std::string("\xFF" "ABCDEFG", 8));
  EXPECT_EQ(s.RawLength(), 0xFF);
  EXPECT_EQ(s.Size(), 7u);
  EXPECT_EQ(s.Str(), "ABCDEFG");
}

TEST(CountedStringTest, EqualityLooksOnlyAtTheCharactersInUse) {
  const auto a = FromBytes<5>(std::string("\x02" "abXYZ", 6));
  const auto b = FromBytes<5>(std::string("\x02" "ab123", 6));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == TCountedString<5>("ab "));
  EXPECT_FALSE(a == TCountedString<5>("a"));
}

}  // namespace
}  // namespace kalmir
