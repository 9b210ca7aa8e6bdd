#include "platform/speaker.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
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
  explicit TAlsaSpeaker(snd_pcm_t* pcm) : Pcm(pcm) {}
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
  const char* Name() const override { return "sound system"; }

  static constexpr unsigned kRate = 44100;
  static constexpr unsigned kLatencyUs = 100000;
  // Silence put in front of a tone that starts from idle: the wave then stays this far ahead
  // of playback, so the small lateness of each wake-up never runs the device dry mid-tone.
  static constexpr unsigned kLeadInMs = 20;
  static constexpr int16_t kAmplitude = 6000;

 private:
  void Queue(unsigned ms) {
    const snd_pcm_state_t state = snd_pcm_state(Pcm);
    const bool idle = state != SND_PCM_STATE_RUNNING;
    const std::size_t lead = idle ? kRate * kLeadInMs / 1000 : 0;
    const std::size_t frames = static_cast<std::size_t>(kRate) * ms / 1000;
    Samples.assign(lead + frames, 0);
    if (idle) Phase = 0;
    FillSquareWave(Samples.data() + lead, frames, Hz, kRate, Phase, kAmplitude);

    std::size_t done = 0;
    for (int attempts = 0; done < Samples.size() && attempts < 4; ++attempts) {
      snd_pcm_sframes_t n =
          snd_pcm_writei(Pcm, Samples.data() + done, Samples.size() - done);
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
  unsigned Hz = 0;
  unsigned Phase = 0;
  std::vector<int16_t> Samples;
};

#endif  // KALMIR_HAVE_ALSA

// The 8254 timer's input clock: the console driver takes the tone as the same divisor the
// PC speaker was programmed with.
constexpr unsigned kPitClockHz = 1193180;

class TConsoleToneSpeaker final : public TSpeaker {
 public:
  explicit TConsoleToneSpeaker(int fd) : Fd(fd) {}
  ~TConsoleToneSpeaker() override { NoSound(); }

  void Sound(unsigned hz) override {
    const unsigned long divisor = hz == 0 ? 0 : kPitClockHz / hz;
    ioctl(Fd, KIOCSOUND, divisor > 0xFFFF ? 0 : divisor);
  }
  void NoSound() override { ioctl(Fd, KIOCSOUND, 0); }
  void Delay(unsigned ms) override { SleepMs(ms); }
  const char* Name() const override { return "console tone"; }

 private:
  int Fd;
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

void FillSquareWave(int16_t* out, std::size_t count, unsigned hz, unsigned rate,
                    unsigned& phase, int16_t amplitude) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = 2ull * phase < rate ? amplitude : static_cast<int16_t>(-amplitude);
    phase = static_cast<unsigned>((static_cast<unsigned long long>(phase) + hz) % rate);
  }
}

std::unique_ptr<TSpeaker> OpenAlsaSpeaker() {
#ifdef KALMIR_HAVE_ALSA
  snd_lib_error_set_handler(QuietAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         TAlsaSpeaker::kRate, 1, TAlsaSpeaker::kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<TAlsaSpeaker>(pcm);
#else
  return nullptr;
#endif
}

std::unique_ptr<TSpeaker> OpenConsoleToneSpeaker() {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
    char keyboardType = 0;
    // Only a virtual console answers KDGKBTYPE; the silent tone call proves the permission.
    if (ioctl(fd, KDGKBTYPE, &keyboardType) == 0 && ioctl(fd, KIOCSOUND, 0) == 0)
      return std::make_unique<TConsoleToneSpeaker>(fd);
  }
  return nullptr;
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

}  // namespace platform
