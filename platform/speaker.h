// The PC speaker's three calls: Sound starts a tone, Delay waits (the tone goes on meanwhile),
// NoSound ends it; and Sustain, a Delay that does not wait, for a caller that waits on a timer
// of its own before its next call. A backend chosen at the first call makes the tone:
//   1. the sound system: a square wave of the frequency on ALSA's "default" device, queued
//      for the length of each Delay, when such a device opens;
//   2. the Linux console's own tone generator, when the program runs on a virtual console and
//      may drive it;
//   3. otherwise the terminal bell, rung once for each run of Sound calls up to NoSound.
// None of them ever fails the program: a backend that stops working just goes quiet. Delay
// sleeps in the kernel for exactly the time asked and never longer; no backend blocks beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class TSpeaker {
 public:
  virtual ~TSpeaker() = default;
  virtual void Sound(unsigned hz) = 0;
  virtual void Delay(unsigned ms) = 0;
  // The tone goes on for ms; returns at once. Backends whose tone sounds by itself until
  // NoSound have nothing to do here.
  virtual void Sustain(unsigned) {}
  virtual void NoSound() = 0;
  // For the user and for tests: which kind of backend this is.
  virtual const char* Name() const = 0;
};

void Sound(unsigned hz);
void Delay(unsigned ms);
void Sustain(unsigned ms);
void NoSound();

// The backend in use, choosing one first if none is set yet.
TSpeaker& CurrentSpeaker();
// Replaces the backend (tests put a recording one here); nullptr brings back the choice at
// the next call.
void SetSpeaker(std::unique_ptr<TSpeaker> speaker);

// The backends, for the choice above and for tests.
// The sound system, or nullptr when no playback device opens.
std::unique_ptr<TSpeaker> OpenAlsaSpeaker();
// The console tone on a descriptor of a virtual console, or nullptr when there is none or the
// tone may not be driven from here.
std::unique_ptr<TSpeaker> OpenConsoleToneSpeaker();
// The bell, written to fd (a terminal); fd < 0 makes a backend that only waits.
std::unique_ptr<TSpeaker> MakeBellSpeaker(int fd);

// Sleeps ms milliseconds in the kernel, resuming after signals until the time is up.
void SleepMs(unsigned ms);

// Square-wave samples of the frequency at the sample rate, signed 16-bit: +amplitude for the
// first half of each period, -amplitude for the second. phase (0 <= phase < rate, counting
// hz per sample) carries over from one call to the next, so that chunks join without clicks.
void FillSquareWave(int16_t* out, std::size_t count, unsigned hz, unsigned rate,
                    unsigned& phase, int16_t amplitude);

}  // namespace platform
