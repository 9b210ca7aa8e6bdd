#include "platform/sound/speaker.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

#ifdef KALMIR_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace platform {

namespace {

std::unique_ptr<TSpeaker>& Current() {
  static std::unique_ptr<TSpeaker> speaker;
  return speaker;
}

#ifdef KALMIR_HAVE_ALSA

// The library reports its own trouble on standard error, which is the screen while the
// program runs; a missing or busy sound device is not the user's business here.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class TAlsaSpeaker final : public TSpeaker {
 public:
  TAlsaSpeaker(snd_pcm_t* pcm, snd_pcm_uframes_t bufferFrames)
      : Pcm(pcm), BufferFrames(bufferFrames) {}
  ~TAlsaSpeaker() override {
    if (Pcm) snd_pcm_close(Pcm);
  }

  void Sound(unsigned hz) override { Hz = hz; }
  void NoSound() override { Hz = 0; }
  void Delay(unsigned ms) override {
    Sustain(ms);
    SleepMs(ms);
  }
  void Sustain(unsigned ms) override {
    if (Hz != 0 && Pcm) Queue(ms);
  }
  bool PlayTones(const std::vector<TTone>& tones) override {
    if (!Pcm) return false;
    std::size_t frames = 0;
    for (const TTone& tone : tones) frames += FramesOf(tone.Ms);
    if (frames > BufferFrames) return false;
    // Whatever still plays gives way; the device then holds the whole run and plays it on
    // its own clock.
    snd_pcm_drop(Pcm);
    snd_pcm_prepare(Pcm);
    Samples.assign(frames, 0);
    Phase = 0;
    std::size_t at = 0;
    for (const TTone& tone : tones) {
      const std::size_t n = FramesOf(tone.Ms);
      if (tone.Hz != 0) FillSquareWave(Samples.data() + at, n, tone.Hz, kRate, Phase, kAmplitude);
      at += n;
    }
    Hz = 0;
    Write();
    return true;
  }
  void StopTones() override {
    if (Pcm) snd_pcm_drop(Pcm);
  }
  const char* Name() const override { return "sound system"; }

  static constexpr unsigned kRate = 44100;
  // Room for the longest run of tones, and a little over.
  static constexpr unsigned kLatencyUs = (kToneBufferMs + 100) * 1000;
  // Silence put in front of a tone that starts from idle: the wave then stays this far ahead
  // of playback, so the small lateness of each wake-up never runs the device dry mid-tone.
  static constexpr unsigned kLeadInMs = 20;
  static constexpr int16_t kAmplitude = 6000;

 private:
  static std::size_t FramesOf(unsigned ms) { return static_cast<std::size_t>(kRate) * ms / 1000; }

  void Queue(unsigned ms) {
    const snd_pcm_state_t state = snd_pcm_state(Pcm);
    const bool idle = state != SND_PCM_STATE_RUNNING;
    const std::size_t lead = idle ? kRate * kLeadInMs / 1000 : 0;
    const std::size_t frames = FramesOf(ms);
    Samples.assign(lead + frames, 0);
    if (idle) Phase = 0;
    FillSquareWave(Samples.data() + lead, frames, Hz, kRate, Phase, kAmplitude);
    Write();
  }

  // Writes Samples behind what the device holds and starts it if it waits.
  void Write() {
    std::size_t done = 0;
    for (int attempts = 0; done < Samples.size() && attempts < 4; ++attempts) {
      snd_pcm_sframes_t n = snd_pcm_writei(Pcm, Samples.data() + done, Samples.size() - done);
      if (n == -EAGAIN) break;  // the queue is full: the rest would only play late
      if (n < 0) {
        // An underrun after a pause or a suspended device: start over; anything worse and
        // the device is given up, so the program goes on without a sound.
        if (snd_pcm_recover(Pcm, static_cast<int>(n), 1) < 0) {
          snd_pcm_close(Pcm);
          Pcm = nullptr;
          return;
        }
        continue;
      }
      done += static_cast<std::size_t>(n);
    }
    if (snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(Pcm);
  }

  snd_pcm_t* Pcm;
  snd_pcm_uframes_t BufferFrames;
  unsigned Hz = 0;
  unsigned Phase = 0;
  std::vector<int16_t> Samples;
};

#endif  // KALMIR_HAVE_ALSA

// The 8254 timer's input clock: the console driver takes the tone as the same divisor the
// PC speaker was programmed with.
constexpr unsigned kPitClockHz = 1193180;

unsigned long DivisorOf(unsigned hz) {
  const unsigned long divisor = hz == 0 ? 0 : kPitClockHz / hz;
  return divisor > 0xFFFF ? 0 : divisor;
}

bool Reached(const timespec& now, const timespec& when) {
  return now.tv_sec != when.tv_sec ? now.tv_sec > when.tv_sec : now.tv_nsec >= when.tv_nsec;
}

timespec Later(timespec t, unsigned ms) {
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
  return t;
}

// A run of tones on the console, switched by a POSIX timer whose handler runs on a thread of
// its own; the handler and the program's thread meet only under Lock. These states are never
// freed (ToneRuns keeps them), so a handler that comes after its speaker is gone still finds
// its state, sees the run ended and does nothing.
struct TToneRun {
  std::mutex Lock;
  std::function<void(unsigned long)> Set;
  std::vector<unsigned long> Divisors;
  std::vector<timespec> Ends;  // of each tone, on the monotonic clock
  std::size_t Tone = 0;        // the one sounding; Divisors.size() when the run is over
  timer_t Timer{};
  bool HaveTimer = false;

  bool Running() const { return Tone < Divisors.size(); }

  // Called with Lock held.
  void ArmForTone() {
    itimerspec at{};
    if (Running()) at.it_value = Ends[Tone];
    timer_settime(Timer, TIMER_ABSTIME, &at, nullptr);
  }
  void End() {
    if (!Running()) return;
    Tone = Divisors.size();
    Set(0);
    ArmForTone();
  }
};

std::deque<TToneRun>& ToneRuns() {
  static std::deque<TToneRun> runs;
  return runs;
}

// The timer's handler: the next tone, at its time, and nothing else.
void OnToneEnd(sigval value) {
  auto* run = static_cast<TToneRun*>(value.sival_ptr);
  std::lock_guard<std::mutex> lock(run->Lock);
  if (!run->Running()) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // A late notice of an earlier run comes before this tone's end.
  if (!Reached(now, run->Ends[run->Tone])) return;
  if (++run->Tone == run->Divisors.size()) return run->Set(0);
  run->Set(run->Divisors[run->Tone]);
  run->ArmForTone();
}

class TConsoleToneSpeaker final : public TSpeaker {
 public:
  explicit TConsoleToneSpeaker(std::function<void(unsigned long)> set)
      : Run(ToneRuns().emplace_back()) {
    Run.Set = std::move(set);
  }
  ~TConsoleToneSpeaker() override {
    std::lock_guard<std::mutex> lock(Run.Lock);
    Run.End();
    Run.Set(0);
    if (Run.HaveTimer) timer_delete(Run.Timer);
    Run.HaveTimer = false;
  }

  void Sound(unsigned hz) override {
    std::lock_guard<std::mutex> lock(Run.Lock);
    Run.End();
    Run.Set(DivisorOf(hz));
  }
  void NoSound() override {
    std::lock_guard<std::mutex> lock(Run.Lock);
    Run.End();
    Run.Set(0);
  }
  void Delay(unsigned ms) override { SleepMs(ms); }
  bool PlayTones(const std::vector<TTone>& tones) override {
    std::lock_guard<std::mutex> lock(Run.Lock);
    Run.End();
    if (!Run.HaveTimer) {
      sigevent notify{};
      notify.sigev_notify = SIGEV_THREAD;
      notify.sigev_notify_function = OnToneEnd;
      notify.sigev_value.sival_ptr = &Run;
      if (timer_create(CLOCK_MONOTONIC, &notify, &Run.Timer) != 0) return false;
      Run.HaveTimer = true;
    }
    if (tones.empty()) return true;
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    Run.Divisors.clear();
    Run.Ends.clear();
    for (const TTone& tone : tones) {
      end = Later(end, tone.Ms);
      Run.Divisors.push_back(DivisorOf(tone.Hz));
      Run.Ends.push_back(end);
    }
    Run.Tone = 0;
    Run.Set(Run.Divisors[0]);
    Run.ArmForTone();
    return true;
  }
  void StopTones() override {
    std::lock_guard<std::mutex> lock(Run.Lock);
    Run.End();
  }
  const char* Name() const override { return "console tone"; }

 private:
  TToneRun& Run;
};

class TBellSpeaker final : public TSpeaker {
 public:
  explicit TBellSpeaker(int fd) : Fd(fd) {}

  // A beep is many Sound calls in a row; the terminal gets one bell for all of them.
  void Sound(unsigned) override {
    if (Rung || Fd < 0) return;
    Rung = true;
    const ssize_t ignored = write(Fd, "\a", 1);
    (void)ignored;
  }
  void NoSound() override { Rung = false; }
  void Delay(unsigned ms) override { SleepMs(ms); }
  const char* Name() const override { return "terminal bell"; }

 private:
  int Fd;
  bool Rung = false;
};

std::unique_ptr<TSpeaker> ChooseSpeaker() {
  if (auto alsa = OpenAlsaSpeaker()) return alsa;
  if (auto tone = OpenConsoleToneSpeaker()) return tone;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO})
    if (isatty(fd)) return MakeBellSpeaker(fd);
  return MakeBellSpeaker(-1);
}

}  // namespace

void SleepMs(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void FillSquareWave(int16_t* out, std::size_t count, unsigned hz, unsigned rate, unsigned& phase,
                    int16_t amplitude) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = 2ull * phase < rate ? amplitude : static_cast<int16_t>(-amplitude);
    phase = static_cast<unsigned>((static_cast<unsigned long long>(phase) + hz) % rate);
  }
}

std::unique_ptr<TSpeaker> OpenAlsaSpeaker(const char* device) {
#ifdef KALMIR_HAVE_ALSA
  snd_lib_error_set_handler(QuietAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         TAlsaSpeaker::kRate, 1, TAlsaSpeaker::kLatencyUs) < 0 ||
      snd_pcm_get_params(pcm, &buffer, &period) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  // A device that gives less room plays runs of tones only as long as fit.
  return std::make_unique<TAlsaSpeaker>(pcm, buffer);
#else
  (void)device;
  return nullptr;
#endif
}

std::unique_ptr<TSpeaker> OpenConsoleToneSpeaker() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
    char keyboardType = 0;
    // Only a virtual console answers KDGKBTYPE; the silent tone call proves the permission.
    if (ioctl(fd, KDGKBTYPE, &keyboardType) == 0 && ioctl(fd, KIOCSOUND, 0) == 0)
      return MakeConsoleToneSpeaker([fd](unsigned long divisor) { ioctl(fd, KIOCSOUND, divisor); });
  }
  return nullptr;
}

std::unique_ptr<TSpeaker> MakeConsoleToneSpeaker(std::function<void(unsigned long)> set) {
  return std::make_unique<TConsoleToneSpeaker>(std::move(set));
}

std::unique_ptr<TSpeaker> MakeBellSpeaker(int fd) { return std::make_unique<TBellSpeaker>(fd); }

TSpeaker& CurrentSpeaker() {
  auto& speaker = Current();
  if (!speaker) speaker = ChooseSpeaker();
  return *speaker;
}

void SetSpeaker(std::unique_ptr<TSpeaker> speaker) { Current() = std::move(speaker); }

void Sound(unsigned hz) { CurrentSpeaker().Sound(hz); }
void Delay(unsigned ms) { CurrentSpeaker().Delay(ms); }
void Sustain(unsigned ms) { CurrentSpeaker().Sustain(ms); }
void NoSound() { CurrentSpeaker().NoSound(); }
bool PlayTones(const std::vector<TTone>& tones) { return CurrentSpeaker().PlayTones(tones); }
void StopTones() { CurrentSpeaker().StopTones(); }

}  // namespace platform
