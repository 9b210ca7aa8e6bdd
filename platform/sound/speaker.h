// The PC speaker's three calls: Sound starts a tone, Delay waits (the tone goes on meanwhile),
// NoSound ends it; and Sustain, a Delay that does not wait, for a caller that waits on a timer
// of its own before its next call. Besides them PlayTones, a run of tones that keeps its time
// by itself however long the caller is away. A backend chosen at the first call makes the
// tone:
//   1. the sound system: a square wave of the frequency on ALSA's "default" device, queued
//      for the length of each Delay, when such a device opens. Its buffer holds kToneBufferMs
//      of sound, so a run of tones up to that long is written to it whole, at once, and
//      played by the device on its own clock; StopTones drops what it has not played;
//   2. the Linux console's own tone generator, when the program runs on a virtual console and
//      may drive it. A run of tones is switched from tone to tone by a POSIX timer on the
//      monotonic clock, at the absolute time each tone ends, whose handler (on a thread of
//      its own) does nothing but switch the tone, so the tones keep their time whatever the
//      program's thread does;
//   3. otherwise the terminal bell, rung once for each run of Sound calls up to NoSound. It
//      plays no run of tones by itself: PlayTones is refused, and the caller rings each tone
//      at its time, leaving out those it is too late for (models/unitlink/beep.h).
// None of them ever fails the program: a backend that stops working just goes quiet. Delay
// sleeps in the kernel for exactly the time asked and never longer; no backend blocks beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// One tone of a run: its frequency and how long it sounds.
struct TTone {
  unsigned Hz = 0;
  unsigned Ms = 0;
};

// The longest run of tones the sound system plays from its buffer.
inline constexpr unsigned kToneBufferMs = 1500;

class TSpeaker {
 public:
  virtual ~TSpeaker() = default;
  virtual void Sound(unsigned hz) = 0;
  virtual void Delay(unsigned ms) = 0;
  // The tone goes on for ms; returns at once. Backends whose tone sounds by itself until
  // NoSound have nothing to do here.
  virtual void Sustain(unsigned) {}
  virtual void NoSound() = 0;
  // Sounds the tones one after another from now, without a pause, and returns at once: the
  // backend keeps their lengths by itself, on its own clock, whether the caller comes back in
  // time or not. A run still sounding is ended first. False, with nothing sounding, where the
  // backend cannot (the bell; a run too long for its buffer): the caller then sounds each tone
  // itself with Sound and NoSound.
  virtual bool PlayTones(const std::vector<TTone>&) { return false; }
  // Ends the run PlayTones started, at once; nothing when none sounds.
  virtual void StopTones() {}
  // For the user and for tests: which kind of backend this is.
  virtual const char* Name() const = 0;
};

void Sound(unsigned hz);
void Delay(unsigned ms);
void Sustain(unsigned ms);
void NoSound();
bool PlayTones(const std::vector<TTone>& tones);
void StopTones();

// The backend in use, choosing one first if none is set yet.
TSpeaker& CurrentSpeaker();
// Replaces the backend (tests put a recording one here); nullptr brings back the choice at
// the next call.
void SetSpeaker(std::unique_ptr<TSpeaker> speaker);

// The backends, for the choice above and for tests.
// The sound system on the ALSA device of that name, or nullptr when it does not open.
std::unique_ptr<TSpeaker> OpenAlsaSpeaker(const char* device = "default");
// The console tone on a descriptor of a virtual console, or nullptr when there is none or the
// tone may not be driven from here.
std::unique_ptr<TSpeaker> OpenConsoleToneSpeaker();
// The console tone's backend with another switch than the console's (tests record the
// switches): it is called with the 8254 divisor of each tone, 0 for silence, from the timer's
// thread during a run of tones.
std::unique_ptr<TSpeaker> MakeConsoleToneSpeaker(std::function<void(unsigned long divisor)> set);
// The bell, written to fd (a terminal); fd < 0 makes a backend that only waits.
std::unique_ptr<TSpeaker> MakeBellSpeaker(int fd);

// Sleeps ms milliseconds in the kernel, resuming after signals until the time is up.
void SleepMs(unsigned ms);

// Square-wave samples of the frequency at the sample rate, signed 16-bit: +amplitude for the
// first half of each period, -amplitude for the second. phase (0 <= phase < rate, counting
// hz per sample) carries over from one call to the next, so that chunks join without clicks.
void FillSquareWave(int16_t* out, std::size_t count, unsigned hz, unsigned rate, unsigned& phase,
                    int16_t amplitude);

}  // namespace platform
