#include "models/unitlink/beep.h"

#include <chrono>
#include <vector>

#include "platform/process/event_loop.h"
#include "platform/sound/speaker.h"

namespace kalmir {

namespace {

using TClock = platform::TEventLoop::TClock;

constexpr int kTones = 20;
constexpr unsigned kToneMs = 50;
constexpr auto kTone = std::chrono::milliseconds(kToneMs);

unsigned ToneHz(int tone) { return tone % 2 == 0 ? 800 : 1000; }

const std::vector<platform::TTone>& BeepTones() {
  static const std::vector<platform::TTone> tones = [] {
    std::vector<platform::TTone> all;
    for (int tone = 0; tone < kTones; ++tone) all.push_back({ToneHz(tone), kToneMs});
    return all;
  }();
  return tones;
}

struct TBeepPlayer {
  platform::TEventLoop* Loop = nullptr;
  platform::TEventLoop::THandle Timer = 0;
  TClock::time_point Start;
  int Tone = -1;          // the tone whose time it is; -1 while no beep sounds
  bool OwnClock = false;  // the speaker plays the whole beep by itself
  bool Sounding = false;  // a tone of ours sounds (when we sound them one by one)
  int Waiting = 0;

  TClock::time_point ToneStart(int tone) const { return Start + kTone * tone; }

  void Begin() {
    Start = TClock::now();
    Tone = 0;
    OwnClock = platform::PlayTones(BeepTones());
    if (OwnClock) {
      Timer = Loop->At(ToneStart(kTones), [this] { End(); });
      return;
    }
    Sound(0);
  }

  void Sound(int tone) {
    Tone = tone;
    platform::Sound(ToneHz(tone));
    platform::Sustain(kToneMs);
    Sounding = true;
    Timer = Loop->At(ToneStart(tone + 1), [this] { NextTone(); });
  }

  // The loop's turn at the end of a tone. A loop that comes back late finds the tones it
  // missed gone by: the one whose time it is now sounds if it has just begun, else none until
  // the next begins, so tones never pile up behind a busy program.
  void NextTone() {
    Timer = 0;
    Quiet();
    const auto now = TClock::now();
    int tone = static_cast<int>((now - Start) / kTone);
    if (tone <= Tone) tone = Tone + 1;
    if (tone >= kTones) return End();
    if (now - ToneStart(tone) <= kToneLateness) return Sound(tone);
    Tone = tone;
    Timer = Loop->At(ToneStart(tone + 1), [this] { NextTone(); });
  }

  void Quiet() {
    if (Sounding) platform::NoSound();
    Sounding = false;
  }

  void End() {
    Timer = 0;
    Tone = -1;
    if (Waiting > 0) {
      --Waiting;
      Begin();
    }
  }

  void Stop() {
    if (Timer != 0 && Loop) Loop->Cancel(Timer);
    Timer = 0;
    if (Tone >= 0 && OwnClock) platform::StopTones();
    Quiet();
    Tone = -1;
    Waiting = 0;
  }
};

TBeepPlayer Player;

}  // namespace

void Beep() {
  if (!Player.Loop) {
    for (int tone = 0; tone < kTones; ++tone) {
      platform::Sound(ToneHz(tone));
      platform::Delay(kToneMs);
      platform::NoSound();
    }
    return;
  }
  if (Player.Tone >= 0)
    ++Player.Waiting;
  else
    Player.Begin();
}

void SetBeepLoop(platform::TEventLoop* loop) {
  Player.Stop();
  Player.Loop = loop;
}

void StopBeep() { Player.Stop(); }

bool BeepSounding() { return Player.Tone >= 0; }

}  // namespace kalmir
