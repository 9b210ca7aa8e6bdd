// Test support: a speaker that writes down its calls ("S800 D50 N ...") instead of sounding.
#pragma once

#include <memory>
#include <string>

#include "platform/speaker.h"

namespace kalmir::fixtures {

class TRecordingSpeaker : public platform::TSpeaker {
 public:
  explicit TRecordingSpeaker(std::string& log) : Log(log) {}
  void Sound(unsigned hz) override { Log += "S" + std::to_string(hz) + " "; }
  void Delay(unsigned ms) override { Log += "D" + std::to_string(ms) + " "; }
  // The tone's length all the same; whether the caller waited shows in when the calls come.
  void Sustain(unsigned ms) override { Log += "D" + std::to_string(ms) + " "; }
  void NoSound() override { Log += "N "; }
  const char* Name() const override { return "recording"; }

 private:
  std::string& Log;
};

// Installs a recording speaker for the lifetime of the object.
class TSpeakerLog {
 public:
  TSpeakerLog() { platform::SetSpeaker(std::make_unique<TRecordingSpeaker>(Text)); }
  ~TSpeakerLog() { platform::SetSpeaker(nullptr); }
  std::string Text;
};

}  // namespace kalmir::fixtures
