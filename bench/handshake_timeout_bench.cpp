// The handshake of a download run against a line where nobody answers: the request byte is
// offered as fast as the transmitter takes it and the time-out is counted in timer ticks.
// Reports the wall-clock length of the time-out and of one polling pass, on a quiet line and on
// one kept busy with noise.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_line.h"
#include "models/unitlink/port_timer.h"
#include "platform/serial/pc_io_linux.h"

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
  explicit TLine(bool withDevice) : Dir(kalmir::bench::MakeFolder()) {
    if (withDevice)
      MasterFd = kalmir::bench::LinkSilentLine(Dir);
    else if (symlink((Dir + "/nothing").c_str(), (Dir + "/COM2").c_str()) != 0)
      std::abort();
    Io = new platform::TLinuxPortIO(kalmir::bench::PortsIn(Dir));
    kalmir::SetPortIO(Io);
    kalmir::InitPort(1);
  }
  ~TLine() {
    kalmir::SetPortIO(nullptr);
    delete Io;
    if (MasterFd >= 0) close(MasterFd);
    kalmir::bench::RemoveFolder(Dir);
  }
  bool HasDevice() const { return Io->HasDevice(); }
  int Master() const { return MasterFd; }

 private:
  std::string Dir;
  int MasterFd = -1;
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

// The same while the far end keeps the line busy with noise at the line rate (any byte but
// the acknowledgement): the time-out must stay as long as on a quiet line.
void BM_HandshakeTimeoutNoisyLine(benchmark::State& state) {
  TLine line(true);
  if (!line.HasDevice()) return state.SkipWithError("the pseudo-terminal could not be set up");
  std::atomic<bool> done{false};
  std::thread noise([&] {
    auto next = std::chrono::steady_clock::now();
    uint8_t byte = 0;
    while (!done) {
      if (++byte == 0xEB) ++byte;
      if (write(line.Master(), &byte, 1) < 0) break;
      next += std::chrono::nanoseconds(520'833);
      std::this_thread::sleep_until(next);
    }
  });
  long passes = 0;
  for (auto _ : state) passes += RunHandshake().Passes;
  done = true;
  noise.join();
  Report(state, passes);
}
BENCHMARK(BM_HandshakeTimeoutNoisyLine)
    ->Iterations(3)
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
  const std::string dir = kalmir::bench::MakeFolder();
  const std::string link = dir + "/COM2";
  const pid_t sim = kalmir::bench::StartSimulator(
      KALMIR_UNITSIM, {"--link", link, "--samples", "--no-stdin", "--log", "/dev/null"}, link);
  {
    platform::TLinuxPortIO io(kalmir::bench::PortsIn(dir));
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
  kalmir::bench::StopSimulator(sim);
  kalmir::bench::RemoveFolder(dir);
}
BENCHMARK(BM_FetchFromSimulator)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
