#include "text/label_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace text {
namespace {

TEST(LabelCodeTest, PlainLabelsAreTheirOwnCodeAndEveryOtherByteIsSpelledOut) {
  struct TCase {
    const char* Label;
    const char* Code;
  } cases[] = {
      {"HOME", "HOME"}, {"dacha-2", "dacha-2"},
      {"a_b", "a__b"},  {"a/b", "a_2fb"},
      {"a+b", "a_2bb"}, {"a b", "a_20b"},
      {".", "_2e"},     {"..", "_2e_2e"},
      {"#", "_23"},     {"Дача", "_d0_94_d0_b0_d1_87_d0_b0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelCode(c.Label), c.Code) << c.Label;
    EXPECT_EQ(LabelOfCode(c.Code), std::string(c.Label)) << c.Code;
  }
}

TEST(LabelCodeTest, LabelsThatTheOldRuleMergedKeepCodesOfTheirOwn) {
  // Each byte outside [A-Za-z0-9_-] once became '_': all of these were one id.
  const char* labels[] = {"a/b", "a+b", "a_b", "a b", "a.b", "a#b"};
  std::set<std::string> codes;
  for (const char* label : labels) codes.insert(LabelCode(label));
  EXPECT_EQ(codes.size(), std::size(labels));
  // Two Cyrillic labels of one length.
  EXPECT_NE(LabelCode("Дача"), LabelCode("Даче"));
}

TEST(LabelCodeTest, ATextNoLabelGivesIsNoCode) {
  for (const char* code : {"_", "a_", "_2", "_2F", "_zz", "_41", "_5f", "a/b", "a.b"}) {
    EXPECT_FALSE(LabelOfCode(code)) << code;
  }
}

}  // namespace
}  // namespace text
