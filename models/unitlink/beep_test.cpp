#include "models/unitlink/beep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"
#include "models/unitlink/testing_fake_unit.h"
#include "models/unitlink/testing_image.h"
#include "models/unitlink/testing_speaker.h"
#include "platform/files/testing_support.h"
#include "platform/process/event_loop.h"

namespace kalmir {
namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string OneBeep() {
  std::string beep;
  for (int i = 0; i < 10; ++i) beep += "S800 D50 N S1000 D50 N ";
  return beep;
}

TEST(BeepTest, TenRoundsOfEightHundredAndThousandHertzFiftyMillisecondsEach) {
  for (bool ownClock : {true, false}) {
    fixtures::TSpeakerLog speaker(ownClock);
    Beep();
    EXPECT_EQ(speaker.Text, OneBeep());
  }
}

class BeepOnLoopTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    SetBeepLoop(&Loop);
  }
  void TearDown() override {
    SetBeepLoop(nullptr);
    SetPortIO(nullptr);
    InitPort(-1);
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }
  // Runs the loop until no timer is left, or until `until`.
  void RunOut(TClock::time_point until = TClock::time_point::max()) {
    while (Loop.HasTimers() && TClock::now() < until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - TClock::now());
      Loop.RunOnce(until == TClock::time_point::max() ? -1 : static_cast<int>(left.count()));
    }
  }
  platform::TEventLoop Loop;
};

// The sound system and the console tone: the speaker is handed the whole beep and the loop
// only hears of its end.
TEST_F(BeepOnLoopTest, ASpeakerWithAClockOfItsOwnIsGivenTheWholeBeepAtOnce) {
  fixtures::TSpeakerLog speaker;
  const auto start = TClock::now();
  Beep();
  EXPECT_EQ(speaker.Text, OneBeep());
  ASSERT_EQ(speaker.Tones.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(speaker.Tones[i].Hz, i % 2 == 0 ? 800u : 1000u);
    EXPECT_EQ(speaker.Tones[i].Start - speaker.Tones[0].Start, 50ms * i);
  }
  EXPECT_TRUE(BeepSounding());
  RunOut();
  EXPECT_EQ(speaker.Text, OneBeep());
  EXPECT_FALSE(BeepSounding());
  EXPECT_GE(TClock::now() - start, 1000ms);
}

// The terminal bell: the loop sounds each tone at its time, the same tones as without a loop.
TEST_F(BeepOnLoopTest, WithoutSuchASpeakerTheLoopPlaysTheSameTonesOnOneSchedule) {
  fixtures::TSpeakerLog speaker(false);
  const auto start = TClock::now();
  Beep();
  // Only the first tone has begun; the rest come from the loop's timers.
  EXPECT_EQ(speaker.Text, "S800 D50 ");
  EXPECT_TRUE(BeepSounding());
  RunOut();
  EXPECT_FALSE(BeepSounding());
  // Twenty tones of 50 ms on one schedule: not sooner than a second.
  EXPECT_GE(TClock::now() - start, 950ms);
  // Each tone that sounds sounds in its own 50 ms, begun at most kToneLateness into them (and
  // the moment it takes to be written down): a loaded machine may leave one out, never sound
  // one late or two together.
  ASSERT_FALSE(speaker.Tones.empty());
  std::string expected;
  long lastSlot = -1;
  for (const fixtures::TToneHeard& tone : speaker.Tones) {
    const auto into = tone.Start - start;
    const long slot = static_cast<long>(into / 50ms);
    EXPECT_GT(slot, lastSlot);
    EXPECT_LT(slot, 20);
    EXPECT_LE(into - 50ms * slot, kToneLateness + 5ms) << "tone " << slot;
    EXPECT_EQ(tone.Hz, slot % 2 == 0 ? 800u : 1000u);
    expected += slot % 2 == 0 ? "S800 D50 N " : "S1000 D50 N ";
    lastSlot = slot;
  }
  EXPECT_EQ(speaker.Text, expected);
  if (speaker.Tones.size() == 20) EXPECT_EQ(speaker.Text, OneBeep());
}

TEST_F(BeepOnLoopTest, ABeepAskedForWhileOneSoundsFollowsIt) {
  fixtures::TSpeakerLog speaker;
  Beep();
  Beep();
  Beep();
  EXPECT_EQ(speaker.Text, OneBeep());
  RunOut();
  EXPECT_EQ(speaker.Text, OneBeep() + OneBeep() + OneBeep());
  ASSERT_EQ(speaker.Tones.size(), 60u);
  // Each follows when the one before has had its second.
  EXPECT_GE(speaker.Tones[20].Start - speaker.Tones[0].Start, 1000ms);
  EXPECT_GE(speaker.Tones[40].Start - speaker.Tones[20].Start, 1000ms);
}

TEST_F(BeepOnLoopTest, StopEndsTheToneAndWhatWaits) {
  const struct {
    bool OwnClock;
    std::string Heard;
  } kCases[] = {{true, OneBeep() + "stop "}, {false, "S800 D50 N "}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.OwnClock);
    fixtures::TSpeakerLog speaker(c.OwnClock);
    Beep();
    Beep();
    StopBeep();
    EXPECT_EQ(speaker.Text, c.Heard);
    EXPECT_FALSE(Loop.HasTimers());
    EXPECT_FALSE(BeepSounding());
  }
}

// A download that holds the loop while the beep sounds: a slow unit, each look at its line
// status a little wait, so the 694 bytes take about half a second.
class BeepDuringADownloadTest : public BeepOnLoopTest {
 protected:
  void SetUp() override {
    BeepOnLoopTest::SetUp();
    platform::fixtures::WriteFileBytes("KALMIR.OPS", std::string(2 * sizeof(TCallRecord), '\0'));
    ASSERT_TRUE(OpenCallLog());
    Unit.Image = fixtures::ImageOf({fixtures::NumberedCall(1)});
    Unit.OnIn = [](uint16_t port) {
      if (port == 0x2FD) std::this_thread::sleep_for(600us);
    };
    SetPortIO(&Unit);
    InitPort(1);
  }
  // Beeps, lets the loop run a little, then downloads; the download's span.
  std::pair<TClock::duration, TClock::duration> BeepThenDownload(TClock::time_point& start) {
    start = TClock::now();
    Beep();
    RunOut(start + 120ms);
    const auto from = TClock::now() - start;
    EXPECT_EQ(Download(Image, Busy, Sink), TDownloadOutcome::Decoded);
    const auto to = TClock::now() - start;
    RunOut();
    return {from, to};
  }
  fixtures::TFakeUnit Unit;
  tv::TCollection Image{694, 0};
  bool Busy = false;
  testing::TAppendingSink Sink;
};

TEST_F(BeepDuringADownloadTest, TonesOfASpeakerWithItsOwnClockKeepTheirTime) {
  fixtures::TSpeakerLog speaker;
  TClock::time_point start;
  const auto [from, to] = BeepThenDownload(start);
  EXPECT_LT(from, 1000ms);  // the download began while the beep sounded
  EXPECT_GT(to - from, 300ms);
  EXPECT_EQ(speaker.Text, OneBeep());
  ASSERT_EQ(speaker.Tones.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(speaker.Tones[i].Start - speaker.Tones[0].Start, 50ms * i) << "tone " << i;
  EXPECT_LT(speaker.Tones[0].Start - start, 5ms);
}

TEST_F(BeepDuringADownloadTest, TonesSoundedByTheLoopAreLeftOutNotPiledUp) {
  fixtures::TSpeakerLog speaker(false);
  TClock::time_point start;
  const auto [from, to] = BeepThenDownload(start);
  ASSERT_LT(to, 900ms) << "the download took too long for tones to follow it";
  ASSERT_FALSE(speaker.Tones.empty());
  bool after = false;
  for (std::size_t i = 0; i < speaker.Tones.size(); ++i) {
    const auto at = speaker.Tones[i].Start - start;
    // None while the download held the loop, none late, none on top of another.
    EXPECT_TRUE(at <= from || at >= to) << "tone " << i;
    EXPECT_LE(at - 50ms * (at / 50ms), kToneLateness + 5ms) << "tone " << i;
    if (i > 0) EXPECT_GE(speaker.Tones[i].Start - speaker.Tones[i - 1].Start, 25ms);
    after |= at >= to;
  }
  EXPECT_TRUE(after) << "the tones after the download were not sounded";
  EXPECT_LT(speaker.Tones.size(), 20u);
}

}  // namespace
}  // namespace kalmir
