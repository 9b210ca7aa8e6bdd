#include "platform/sound/speaker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(SpeakerTest, SquareWaveHasTheFrequencysPeriodAndJoinsAcrossChunks) {
  // 1000 Hz at 48000 samples a second: 24 samples up, 24 down.
  std::vector<int16_t> whole(96), parts(96);
  unsigned phase = 0;
  FillSquareWave(whole.data(), whole.size(), 1000, 48000, phase, 100);
  for (std::size_t i = 0; i < whole.size(); ++i)
    EXPECT_EQ(whole[i], (i % 48) < 24 ? 100 : -100) << "sample " << i;
  EXPECT_EQ(phase, 0u);

  phase = 0;
  FillSquareWave(parts.data(), 30, 1000, 48000, phase, 100);
  FillSquareWave(parts.data() + 30, 66, 1000, 48000, phase, 100);
  EXPECT_EQ(parts, whole);
}

TEST(SpeakerTest, BellRingsOncePerRunOfSounds) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  auto bell = MakeBellSpeaker(pipeFds[1]);
  // A two-tone beep: many Sound calls, one NoSound at the end.
  for (int round = 0; round < 3; ++round) {
    bell->Sound(800);
    bell->Delay(0);
    bell->Sound(1000);
    bell->Delay(0);
  }
  bell->NoSound();
  bell->Sound(800);
  bell->NoSound();
  close(pipeFds[1]);
  char buf[16];
  const ssize_t n = read(pipeFds[0], buf, sizeof buf);
  close(pipeFds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\a\a");
}

class TRecordingSpeaker : public TSpeaker {
 public:
  explicit TRecordingSpeaker(std::string& log) : Log(log) {}
  void Sound(unsigned hz) override { Log += "S" + std::to_string(hz) + " "; }
  void Delay(unsigned ms) override { Log += "D" + std::to_string(ms) + " "; }
  void NoSound() override { Log += "N"; }
  const char* Name() const override { return "recording"; }
  std::string& Log;
};

TEST(SpeakerTest, CallsGoToTheInstalledBackend) {
  std::string log;
  SetSpeaker(std::make_unique<TRecordingSpeaker>(log));
  Sound(800);
  Delay(50);
  NoSound();
  SetSpeaker(nullptr);
  EXPECT_EQ(log, "S800 D50 N");
}

TEST(SpeakerTest, ChosenBackendPlaysWithoutFailing) {
  // Whatever this machine has (a sound device or none, a console or a pipe), a short beep
  // must go through quietly.
  SetSpeaker(nullptr);
  TSpeaker& speaker = CurrentSpeaker();
  EXPECT_NE(std::string(speaker.Name()), "");
  Sound(800);
  Delay(1);
  Sound(1000);
  Delay(1);
  NoSound();
  SetSpeaker(nullptr);
}

// The console tone's switches as its timer makes them.
struct TToneSwitches {
  std::mutex Lock;
  std::vector<unsigned long> Divisors;
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(Lock);
    return Divisors.size();
  }
  std::vector<unsigned long> Seen() {
    std::lock_guard<std::mutex> lock(Lock);
    return Divisors;
  }
  std::unique_ptr<TSpeaker> Speaker() {
    return MakeConsoleToneSpeaker([this](unsigned long divisor) {
      std::lock_guard<std::mutex> lock(Lock);
      Divisors.push_back(divisor);
    });
  }
};

std::vector<TTone> Tones(int count, unsigned ms) {
  std::vector<TTone> tones;
  for (int i = 0; i < count; ++i) tones.push_back({i % 2 == 0 ? 800u : 1000u, ms});
  return tones;
}

TEST(SpeakerTest, ConsoleToneSwitchesARunOfTonesByItselfWhileTheCallerIsAway) {
  TToneSwitches switches;
  auto tone = switches.Speaker();
  ASSERT_TRUE(tone->PlayTones(Tones(6, 30)));
  // The caller does not come back before the run is over.
  SleepMs(400);
  for (int i = 0; i < 500 && switches.Count() < 7; ++i) SleepMs(10);
  const unsigned long d800 = 1193180 / 800, d1000 = 1193180 / 1000;
  EXPECT_EQ(switches.Seen(),
            (std::vector<unsigned long>{d800, d1000, d800, d1000, d800, d1000, 0}));
  SleepMs(100);
  EXPECT_EQ(switches.Count(), 7u);  // and nothing after the end
}

TEST(SpeakerTest, StoppedOrReplacedRunsOfConsoleTonesSwitchNoMore) {
  TToneSwitches switches;
  auto tone = switches.Speaker();
  const unsigned long d800 = 1193180 / 800;
  // Stopped in its first tone, replaced in its first tone, ended with the speaker.
  // Tones of a second, so that each change comes well inside the first.
  ASSERT_TRUE(tone->PlayTones(Tones(4, 1000)));
  SleepMs(10);
  tone->StopTones();
  EXPECT_EQ(switches.Seen(), (std::vector<unsigned long>{d800, 0}));
  ASSERT_TRUE(tone->PlayTones(Tones(4, 1000)));
  SleepMs(10);
  ASSERT_TRUE(tone->PlayTones({{1000, 1000}}));
  SleepMs(10);
  tone->NoSound();
  tone.reset();
  SleepMs(150);
  EXPECT_EQ(switches.Seen(),
            (std::vector<unsigned long>{d800, 0, d800, 0, 1193180 / 1000, 0, 0, 0}));
}

TEST(SpeakerTest, TheBellPlaysNoRunOfTonesByItself) {
  auto bell = MakeBellSpeaker(-1);
  EXPECT_FALSE(bell->PlayTones(Tones(20, 50)));
}

// ALSA's null device takes samples as a sound card would, without a sound; where the library
// is there, the whole beep goes into the buffer at once, and a run too long for it is refused.
TEST(SpeakerTest, TheSoundSystemTakesAWholeBeepAndRefusesWhatItCannotHold) {
  auto alsa = OpenAlsaSpeaker("null");
  if (!alsa) GTEST_SKIP() << "no ALSA null device here";
  EXPECT_TRUE(alsa->PlayTones(Tones(20, 50)));
  alsa->StopTones();
  EXPECT_TRUE(alsa->PlayTones(Tones(20, 50)));
  EXPECT_FALSE(alsa->PlayTones(Tones(40, 50)));
  alsa->StopTones();
}

}  // namespace
}  // namespace platform
