#include "tools/unitsim/unit_memory.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kalmir::unitsim {
namespace {

TEST(UnitMemoryTest, EntriesPackDigitsCategoryTimeAndDate) {
  struct {
    TUnitCall Call;
    TEntry Bytes;
  } cases[] = {
      {{"4951234", '1', 17, 11, 23, 40}, {0x94, 0x15, 0x32, 0x14, 0x28, 0xB9, 0x2B}},
      {{"2345678", '1', 5, 3, 9, 5}, {0x32, 0x54, 0x76, 0x18, 0x05, 0x4D, 0x03}},
      {{"- P_AH0", 'H', 31, 15, 31, 63}, {0xBA, 0xDC, 0xFE, 0xF0, 0x3F, 0xFF, 0x3F}},
      {{"-------", '0', 0, 0, 0, 0}, {0xAA, 0xAA, 0xAA, 0x0A, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeEntry(c.Call), c.Bytes) << c.Call.Number;
}

TEST(UnitMemoryTest, EmptyMemoryIsSpacesWithAMatchingCheckByte) {
  std::vector<uint8_t> image = TUnitMemory().Image();
  ASSERT_EQ(image.size(), 694u);
  for (int e = 0; e < 99; ++e) {
    std::vector<uint8_t> entry(image.begin() + 7 * e, image.begin() + 7 * e + 7);
    EXPECT_EQ(entry, (std::vector<uint8_t>{0xBB, 0xBB, 0xBB, 0xBB, 0, 0, 0})) << "entry " << e;
  }
  EXPECT_EQ(image[693], (99 * 4 * 0xBB) % 256);
}

TEST(UnitMemoryTest, NewCallIsEntry0AndTheOldestDrops) {
  TUnitMemory memory;
  TUnitCall call{"0000000", '1', 1, 1, 0, 0};
  for (int i = 0; i < 100; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%07d", i);
    call.Number = number;
    memory.Add(call);
  }
  call.Number = "0000099";
  EXPECT_EQ(memory.Entry(0), EncodeEntry(call));
  call.Number = "0000001";
  EXPECT_EQ(memory.Entry(98), EncodeEntry(call));

  std::vector<uint8_t> image = memory.Image();
  uint8_t sum = 0;
  for (int i = 0; i < 693; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  EXPECT_EQ(image[693], sum);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 7),
            std::vector<uint8_t>(memory.Entry(0).begin(), memory.Entry(0).end()));
}

TEST(UnitMemoryTest, CallsThatAnEntryCannotHoldAreRefused) {
  TUnitCall good{"49512-4", 'P', 31, 15, 31, 63};
  EXPECT_TRUE(CheckCall(good));
  TUnitCall bad[] = {
      {"495123", '1', 1, 1, 0, 0},   {"49512345", '1', 1, 1, 0, 0}, {"495x234", '1', 1, 1, 0, 0},
      {"4951234", 'x', 1, 1, 0, 0},  {"4951234", '1', 32, 1, 0, 0}, {"4951234", '1', 1, 16, 0, 0},
      {"4951234", '1', 1, 1, 32, 0}, {"4951234", '1', 1, 1, 0, 64}, {"4951234", '1', -1, 1, 0, 0},
  };
  for (const TUnitCall& call : bad) {
    const text::TStatus checked = CheckCall(call);
    ASSERT_FALSE(checked) << call.Number;
    EXPECT_NE(checked.Error().Message, "") << call.Number;
  }
}

}  // namespace
}  // namespace kalmir::unitsim
