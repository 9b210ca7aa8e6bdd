#include "tv/core/event.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(EventTest, ScanCodesOfTypedCharacters) {
  struct Case {
    uint8_t Ch;
    uint8_t Scan;
  } cases[] = {{'a', 0x1E},  {'A', 0x1E},  {'1', 0x02},  {'!', 0x02},  {'0', 0x0B},
               {' ', 0x39},  {'q', 0x10},  {'m', 0x32},  {'/', 0x35},  {'?', 0x35},
               {'`', 0x29},  {'=', 0x0D},  {0x0D, 0x1C}, {0x1B, 0x01}, {0x08, 0x0E},
               {0x09, 0x0F}, {0x19, 0x15}, {0x80, 0x00}, {0xFF, 0x00}};
  for (const auto& c : cases) EXPECT_EQ(ScanCodeOf(c.Ch), c.Scan) << int(c.Ch);
}

TEST(EventTest, AltKeysOfLettersAndDigits) {
  struct Case {
    uint8_t Ch;
    uint16_t Key;
  } cases[] = {{'x', kbAltX}, {'X', kbAltX}, {'q', kbAltQ}, {'m', kbAltM}, {'1', kbAlt1},
               {'9', kbAlt9}, {'0', kbAlt0}, {'-', 0},      {0x8F, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(AltKeyOf(c.Ch), c.Key) << c.Ch;
    if (c.Key) {
      EXPECT_EQ(AltCharOf(c.Key), c.Ch >= 'a' ? c.Ch - 0x20 : c.Ch);
    }
  }
}

TEST(EventTest, AltCharOfRejectsOtherKeys) {
  for (uint16_t key : {uint16_t(kbF1), uint16_t(kbAltF1), uint16_t(kbEnter), uint16_t(kbEsc),
                       uint16_t(0x1E61), uint16_t(kbCtrlPgUp)})
    EXPECT_EQ(AltCharOf(key), 0) << std::hex << key;
}

TEST(EventTest, EveryLetterHasDistinctAltKey) {
  for (uint8_t a = 'A'; a <= 'Z'; ++a) {
    ASSERT_NE(AltKeyOf(a), 0);
    EXPECT_EQ(AltCharOf(AltKeyOf(a)), a);
  }
}

}  // namespace
}  // namespace tv
