#include "settings/pascal_string.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace kalmir {
namespace {

template <std::size_t N>
std::string BytesOf(const TPascalString<N>& s) {
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

template <std::size_t N>
TPascalString<N> FromBytes(const std::string& bytes) {
  TPascalString<N> s;
  std::memcpy(&s, bytes.data(), sizeof s);
  return s;
}

TEST(PascalStringTest, LiesInMemoryAsTheFileFieldDoes) {
  static_assert(sizeof(TPascalString<7>) == 8);
  static_assert(sizeof(TPascalString<39>) == 40);
  EXPECT_EQ(BytesOf(TPascalString<5>(" 9:05")), std::string("\x05 9:05", 6));
  EXPECT_EQ(BytesOf(TPascalString<5>("ab")), std::string("\x02" "ab\0\0\0", 6));
}

TEST(PascalStringTest, AssignCutsToCapacityAndClearsTheRest) {
  TPascalString<7> s("12345678901");
  EXPECT_EQ(s.Str(), "1234567");
  s.Assign("");
  EXPECT_EQ(BytesOf(s), std::string(8, '\0'));
}

TEST(PascalStringTest, LengthByteBeyondTheFieldIsClamped) {
  const auto s = FromBytes<7>(std::string("\xFF" "ABCDEFG", 8));
  EXPECT_EQ(s.RawLength(), 0xFF);
  EXPECT_EQ(s.Size(), 7u);
  EXPECT_EQ(s.Str(), "ABCDEFG");
}

TEST(PascalStringTest, EqualityLooksOnlyAtTheCharactersInUse) {
  const auto a = FromBytes<5>(std::string("\x02" "abXYZ", 6));
  const auto b = FromBytes<5>(std::string("\x02" "ab123", 6));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == TPascalString<5>("ab "));
  EXPECT_FALSE(a == TPascalString<5>("a"));
}

}  // namespace
}  // namespace kalmir
