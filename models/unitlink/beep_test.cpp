#include "models/unitlink/beep.h"

#include <gtest/gtest.h>

#include <string>

#include "models/unitlink/testing_speaker.h"
#include "platform/event_loop.h"

namespace kalmir {
namespace {

std::string OneBeep() {
  std::string beep;
  for (int i = 0; i < 10; ++i) beep += "S800 D50 N S1000 D50 N ";
  return beep;
}

TEST(BeepTest, TenRoundsOfEightHundredAndThousandHertzFiftyMillisecondsEach) {
  fixtures::TSpeakerLog speaker;
  Beep();
  EXPECT_EQ(speaker.Text, OneBeep());
}

class BeepOnLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { SetBeepLoop(&Loop); }
  void TearDown() override { SetBeepLoop(nullptr); }
  // Runs the loop until no timer is left.
  void RunOut() {
    while (Loop.HasTimers()) Loop.RunOnce();
  }
  fixtures::TSpeakerLog Speaker;
  platform::TEventLoop Loop;
};

TEST_F(BeepOnLoopTest, TheBeepStartsAndReturnsAndTheLoopPlaysTheSameTones) {
  Beep();
  // Only the first tone has begun; the rest come from the loop's timers.
  EXPECT_EQ(Speaker.Text, "S800 D50 ");
  EXPECT_TRUE(BeepSounding());
  const auto start = platform::TEventLoop::TClock::now();
  RunOut();
  EXPECT_EQ(Speaker.Text, OneBeep());
  EXPECT_FALSE(BeepSounding());
  // Twenty tones of 50 ms on one schedule: not sooner than a second.
  EXPECT_GE(platform::TEventLoop::TClock::now() - start, std::chrono::milliseconds(950));
}

TEST_F(BeepOnLoopTest, ABeepAskedForWhileOneSoundsFollowsIt) {
  Beep();
  Beep();
  Beep();
  RunOut();
  EXPECT_EQ(Speaker.Text, OneBeep() + OneBeep() + OneBeep());
}

TEST_F(BeepOnLoopTest, StopEndsTheToneAndWhatWaits) {
  Beep();
  Beep();
  StopBeep();
  EXPECT_EQ(Speaker.Text, "S800 D50 N ");
  EXPECT_FALSE(Loop.HasTimers());
  EXPECT_FALSE(BeepSounding());
}

}  // namespace
}  // namespace kalmir
