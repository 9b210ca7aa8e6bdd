// Test support: a speaker that writes down its calls ("S800 D50 N ...") instead of sounding,
// and when each tone began.
//
// By default it plays a run of tones by itself, as the sound system and the console tone do:
// PlayTones writes the whole run down at once, each tone beginning where the one before ends
// on the speaker's clock. Made without its own clock (OwnClock false), it refuses runs, as the
// terminal bell does, and each tone begins when its Sound call comes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/speaker.h"

namespace kalmir::fixtures {

struct TToneHeard {
  unsigned Hz = 0;
  std::chrono::steady_clock::time_point Start;
};

class TRecordingSpeaker : public platform::TSpeaker {
 public:
  TRecordingSpeaker(std::string& log, std::vector<TToneHeard>& tones, bool ownClock)
      : Log(log), Tones(tones), OwnClock(ownClock) {}
  void Sound(unsigned hz) override {
    Log += "S" + std::to_string(hz) + " ";
    Tones.push_back({hz, std::chrono::steady_clock::now()});
  }
  void Delay(unsigned ms) override { Log += "D" + std::to_string(ms) + " "; }
  // The tone's length all the same; whether the caller waited shows in when the calls come.
  void Sustain(unsigned ms) override { Log += "D" + std::to_string(ms) + " "; }
  void NoSound() override { Log += "N "; }
  bool PlayTones(const std::vector<platform::TTone>& tones) override {
    if (!OwnClock) return false;
    auto start = std::chrono::steady_clock::now();
    for (const platform::TTone& tone : tones) {
      Log += "S" + std::to_string(tone.Hz) + " D" + std::to_string(tone.Ms) + " N ";
      Tones.push_back({tone.Hz, start});
      start += std::chrono::milliseconds(tone.Ms);
    }
    return true;
  }
  void StopTones() override { Log += "stop "; }
  const char* Name() const override { return "recording"; }

 private:
  std::string& Log;
  std::vector<TToneHeard>& Tones;
  bool OwnClock;
};

// Installs a recording speaker for the lifetime of the object.
class TSpeakerLog {
 public:
  explicit TSpeakerLog(bool ownClock = true) {
    platform::SetSpeaker(std::make_unique<TRecordingSpeaker>(Text, Tones, ownClock));
  }
  ~TSpeakerLog() { platform::SetSpeaker(nullptr); }
  std::string Text;
  std::vector<TToneHeard> Tones;
};

}  // namespace kalmir::fixtures
