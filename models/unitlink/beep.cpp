#include "models/unitlink/beep.h"

#include <chrono>

#include "platform/event_loop.h"
#include "platform/speaker.h"

namespace kalmir {

namespace {

constexpr int kTones = 20;
constexpr unsigned kToneMs = 50;

unsigned ToneHz(int tone) { return tone % 2 == 0 ? 800 : 1000; }

struct TBeepPlayer {
  platform::TEventLoop* Loop = nullptr;
  platform::TEventLoop::THandle Timer = 0;
  platform::TEventLoop::TClock::time_point Start;
  int Tone = -1;  // the tone sounding; -1 while none is
  int Waiting = 0;

  void StartTone() {
    platform::Sound(ToneHz(Tone));
    platform::Sustain(kToneMs);
    Timer =
        Loop->At(Start + std::chrono::milliseconds(kToneMs * (Tone + 1)), [this] { EndTone(); });
  }

  void EndTone() {
    Timer = 0;
    platform::NoSound();
    if (++Tone < kTones) return StartTone();
    Tone = -1;
    if (Waiting > 0) {
      --Waiting;
      Begin();
    }
  }

  void Begin() {
    Start = platform::TEventLoop::TClock::now();
    Tone = 0;
    StartTone();
  }

  void Stop() {
    if (Timer != 0 && Loop) Loop->Cancel(Timer);
    Timer = 0;
    if (Tone >= 0) platform::NoSound();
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
