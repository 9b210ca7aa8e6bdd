#include "platform/speaker.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
