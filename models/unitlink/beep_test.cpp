#include "models/unitlink/beep.h"

#include <string>

#include <gtest/gtest.h>

#include "models/unitlink/testing_speaker.h"

namespace kalmir {
namespace {

TEST(BeepTest, TenRoundsOfEightHundredAndThousandHertzFiftyMillisecondsEach) {
  fixtures::TSpeakerLog speaker;
  Beep();
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "S800 D50 N S1000 D50 N ";
  EXPECT_EQ(speaker.Text, expected);
}

}  // namespace
}  // namespace kalmir
