#include "tv/controls/hot_key.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tv {
namespace {

TEST(HotKeyTest, UpperCp866GivesTheCapitalOfEveryLetterAndLeavesOtherBytes) {
  struct Case {
    uint8_t In, Out;
  };
  // Latin, then а п р я ё є ў, then bytes that are no small letter.
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {0xA0, 0x80}, {0xAF, 0x8F}, {0xE0, 0x90}, {0xEF, 0x9F},
      {0xF1, 0xF0}, {0xF3, 0xF2}, {0xF7, 0xF6}, {'A', 'A'},   {'1', '1'},   {'~', '~'},
      {0x80, 0x80}, {0xF0, 0xF0}, {0xB3, 0xB3}, {0xF8, 0xF8}, {0x00, 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCp866(c.In), c.Out) << "byte " << int{c.In};
}

}  // namespace
}  // namespace tv
