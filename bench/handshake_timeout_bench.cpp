// The handshake of a download run against a line where nobody answers: the request byte is
// offered as fast as the transmitter takes it and the time-out is counted in timer ticks.
// Reports the wall-clock length of the time-out and of one polling pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/pc_io_linux.h"
#include "unitlink/port_timer.h"

namespace {

struct THandshakeResult {
  long Passes = 0;
  bool Answered = false;
};

THandshakeResult RunHandshake() {
  using namespace kalmir;
  THandshakeResult result;
  uint32_t ticks = 0;
  MaskInterrupts();
  StartTimer();
  for (;;) {
    ++result.Passes;
    uint8_t status = LineStatus();
    if (CountTick(ticks, SampleTimer())) break;
    if (status & kLineTransmitFree) {
      WriteData(0x00);
      if ((LineStatus() & kLineReceived) && ReadData() == 0xEB) {
        result.Answered = true;
        break;
      }
    }
  }
  UnmaskInterrupts();
  StopTimer();
  return result;
}

// A folder with COM2 linked to the slave of a fresh pseudo-terminal whose master nobody reads,
// or to nothing at all.
class TLine {
 public:
  explicit TLine(bool withDevice) {
    Dir = "/tmp/kalmir-bench-XXXXXX";
    if (!mkdtemp(Dir.data())) std::abort();
    std::string target = Dir + "/nothing";
    if (withDevice) {
      int slave;
      if (openpty(&Master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
      close(slave);
      target = ptsname(Master);
    }
    if (symlink(target.c_str(), (Dir + "/COM2").c_str()) != 0) std::abort();
    platform::TLinuxPortIOOptions options;
    options.DeviceFolder = Dir;
    options.FallbackDevicePrefix = Dir + "/nothing";
    options.LockFolder = Dir;
    Io = new platform::TLinuxPortIO(options);
    kalmir::SetPortIO(Io);
    kalmir::InitPort(1);
  }
  ~TLine() {
    kalmir::SetPortIO(nullptr);
    delete Io;
    if (Master >= 0) close(Master);
    nftw(
        Dir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 4,
        FTW_DEPTH | FTW_PHYS);
  }
  bool HasDevice() const { return Io->HasDevice(); }

 private:
  std::string Dir;
  int Master = -1;
  platform::TLinuxPortIO* Io = nullptr;
};

void Report(benchmark::State& state, long passes) {
  state.counters["passes"] = benchmark::Counter(passes, benchmark::Counter::kAvgIterations);
  state.counters["s_per_pass"] =
      benchmark::Counter(passes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HandshakeTimeoutNobodyAnswers(benchmark::State& state) {
  TLine line(true);
  if (!line.HasDevice()) return state.SkipWithError("the pseudo-terminal could not be set up");
  long passes = 0;
  for (auto _ : state) passes += RunHandshake().Passes;
  Report(state, passes);
}
BENCHMARK(BM_HandshakeTimeoutNobodyAnswers)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a download that does not ask for the device first would spend with no device.
void BM_HandshakeTimeoutNoDevice(benchmark::State& state) {
  TLine line(false);
  long passes = 0;
  for (auto _ : state) passes += RunHandshake().Passes;
  Report(state, passes);
}
BENCHMARK(BM_HandshakeTimeoutNoDevice)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef KALMIR_UNITSIM
// Handshake and transfer of the 694 image bytes from the simulated unit.
void BM_FetchFromSimulator(benchmark::State& state) {
  std::string dir = "/tmp/kalmir-bench-XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  std::string link = dir + "/COM2";
  pid_t sim = fork();
  if (sim == 0) {
    execl(KALMIR_UNITSIM, KALMIR_UNITSIM, "--link", link.c_str(), "--samples", "--no-stdin",
          "--log", "/dev/null", static_cast<char*>(nullptr));
    _exit(127);
  }
  struct stat st;
  for (int i = 0; i < 5000 && stat(link.c_str(), &st) != 0; ++i) usleep(1000);
  platform::TLinuxPortIOOptions options;
  options.DeviceFolder = dir;
  options.FallbackDevicePrefix = dir + "/nothing";
  options.LockFolder = dir;
  {
    platform::TLinuxPortIO io(options);
    kalmir::SetPortIO(&io);
    kalmir::InitPort(1);
    long bytes = 0;
    for (auto _ : state) {
      if (!RunHandshake().Answered) return state.SkipWithError("the unit did not answer");
      for (int i = 0; i < 694; ++i) {
        long passes = 0;
        while (!(kalmir::LineStatus() & kalmir::kLineReceived))
          if (++passes > 100000) return state.SkipWithError("the transfer stopped");
        kalmir::ReadData();
        ++bytes;
      }
    }
    state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
    kalmir::SetPortIO(nullptr);
  }
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  rmdir(dir.c_str());
}
BENCHMARK(BM_FetchFromSimulator)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
