#include "exchange/text_bar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalmir {
namespace {

TEST(TextBarTest, BarsOfBlocksOrHashes) {
  const struct {
    double Share;
    int Width;
    bool Unicode;
    const char* Expected;
  } cases[] = {
      {0, 4, false, "    "}, {1, 4, false, "####"},  {0.5, 4, false, "##  "},
      {2, 4, false, "####"}, {-1, 4, false, "    "}, {std::nan(""), 2, true, "  "},
      {1, 2, true, "██"},    {0.5, 3, true, "█▌ "},  {1.0 / 16, 2, true, "▏ "},
      {0.9, 1, true, "▉"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendTextBar(out, c.Share, c.Width, c.Unicode);
    EXPECT_EQ(out, c.Expected) << c.Share << " of " << c.Width;
  }
  std::string unpadded;
  AppendTextBar(unpadded, 0.5, 4, false, false);
  EXPECT_EQ(unpadded, "##");
}

}  // namespace
}  // namespace kalmir
