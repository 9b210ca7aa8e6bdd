// The caller-ID link against a unit on a pseudo-terminal, through the Linux I/O backend:
//
//   BM_FetchToDisk         a whole download from the simulated unit, from the first request
//                          to the last new record written to KALMIR.OPS; reported also as a
//                          ratio to the time the image takes on the line (695 bytes at
//                          19,200 baud, 10 bits each: 362 ms). Two cases: the unit's sample
//                          calls into a fresh log, and 99 new calls into a log of 99 other
//                          records (every lookup reads 99 records).
//   BM_DownloadSilentUnit  a download nobody answers: the handshake's time-out.
//   BM_AnnounceToRequest   the real program idling in its event loop: from the unit's 0xBE
//                          to the first request byte on the line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/bench_program.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"
#include "platform/serial/pc_io_linux.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kWireSeconds = 695 * 10 / 19200.0;

using kalmir::bench::MakeFolder;
using kalmir::bench::PortsIn;
using kalmir::bench::RemoveFolder;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string RecordBytes(const kalmir::TCallRecord& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// The whole download against a line where nobody answers: the handshake's time-out in
// wall-clock time (wanted: 2 to 5 seconds).
void BM_DownloadSilentUnit(benchmark::State& state) {
  const std::string dir = MakeFolder();
  const int master = kalmir::bench::LinkSilentLine(dir);
  {
    platform::TLinuxPortIO io(PortsIn(dir));
    kalmir::SetPortIO(&io);
    kalmir::InitPort(1);
    if (!io.HasDevice()) return state.SkipWithError("the pseudo-terminal could not be opened");
    tv::TCollection image(kalmir::kImageSize, 0);
    bool busy = false;
    kalmir::testing::TAppendingSink sink;
    for (auto _ : state)
      if (kalmir::Download(image, busy, sink) != kalmir::TDownloadOutcome::LinkFailed)
        return state.SkipWithError("somebody answered");
    kalmir::SetPortIO(nullptr);
  }
  close(master);
  RemoveFolder(dir);
}
BENCHMARK(BM_DownloadSilentUnit)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KALMIR_UNITSIM
// args: 0 = the sample calls into a log of two leading records; 1 = 99 calls into a log of
// 99 records that hold none of them.
void BM_FetchToDisk(benchmark::State& state) {
  const bool full = state.range(0) == 1;
  const std::string dir = MakeFolder();
  const std::string link = dir + "/COM2";
  std::string log = RecordBytes({}) + RecordBytes({});
  std::vector<std::string> args = {"--link", link, "--no-stdin", "--log", "/dev/null"};
  if (full) {
    std::string calls;
    for (int k = 0; k < 99; ++k) {
      char line[64];
      std::snprintf(line, sizeof line, "7%06d 1 %d %d %d %d\n", k, 1 + k % 28, 1 + k % 12,
                    k % 24, k % 60);
      calls += line;
    }
    WriteFile(dir + "/calls", calls);
    args.insert(args.end(), {"--calls", dir + "/calls"});
    log.clear();
    for (int k = 0; k < 99; ++k) {
      char number[8];
      std::snprintf(number, sizeof number, "3%06d", k);
      log += RecordBytes(kalmir::MakeCallRecord(number, "1", "01. 1", " 0:00"));
    }
  } else {
    args.push_back("--samples");
  }
  const pid_t sim = kalmir::bench::StartSimulator(KALMIR_UNITSIM, args, link);

  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) std::abort();
  kalmir::Settings.RememberFlags = 3;
  {
    platform::TLinuxPortIO io(PortsIn(dir));
    kalmir::SetPortIO(&io);
    kalmir::InitPort(1);
    tv::TCollection image(kalmir::kImageSize, 0);
    bool busy = false;
    kalmir::testing::TAppendingSink sink;
    long appended = 0;
    for (auto _ : state) {
      state.PauseTiming();
      kalmir::CallLogFile.Close();
      WriteFile("KALMIR.OPS", log);
      if (!kalmir::OpenCallLog()) std::abort();
      const kalmir::TCallRecNo before = kalmir::CallLogFile.RecordCount();
      state.ResumeTiming();
      if (kalmir::Download(image, busy, sink) != kalmir::TDownloadOutcome::Decoded)
        return state.SkipWithError("the download failed");
      appended += kalmir::CallLogFile.RecordCount() - before;
    }
    kalmir::CallLogFile.Close();
    kalmir::SetPortIO(nullptr);
    state.counters["appended"] = benchmark::Counter(appended, benchmark::Counter::kAvgIterations);
    state.counters["wire_ratio"] = benchmark::Counter(
        state.iterations() * kWireSeconds,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  if (chdir(cwd) != 0) std::abort();
  kalmir::bench::StopSimulator(sim);
  RemoveFolder(dir);
}
BENCHMARK(BM_FetchToDisk)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#if defined(KALMIR_BINARY) && defined(KALMIR_SETUP)
// The unit is played here, on the master side of a pseudo-terminal linked as COM2; the
// program runs on a terminal of its own whose output is read and dropped.
void BM_AnnounceToRequest(benchmark::State& state) {
  const std::string dir = MakeFolder();
  if (std::system((std::string(KALMIR_SETUP) + " " + dir + "/run >/dev/null").c_str()) != 0)
    return state.SkipWithError("kalmir-setup failed");
  const std::string run = dir + "/run";
  int unit = -1, slave = -1;
  if (openpty(&unit, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
  if (symlink(ptsname(unit), (run + "/COM2").c_str()) != 0) std::abort();

  int terminal = -1;
  const pid_t program = kalmir::bench::StartOnTerminal(KALMIR_BINARY, run, terminal);
  std::atomic<bool> done{false};
  std::thread drain([&] {
    char buf[4096];
    while (!done) {
      pollfd p{terminal, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(terminal, buf, sizeof buf) <= 0) break;
    }
  });

  // An image of 99 empty entries with its check byte: accepted, nothing appended.
  std::string image;
  for (int e = 0; e < 99; ++e) image += std::string("\xBB\xBB\xBB\xBB\x00\x00\x00", 7);
  unsigned sum = 0;
  for (unsigned char c : image) sum += c;
  image.push_back(static_cast<char>(sum & 0xFF));
  const std::string answer = "\xEB" + image;

  auto drainUnit = [&] {
    char buf[1024];
    fcntl(unit, F_SETFL, fcntl(unit, F_GETFL) | O_NONBLOCK);
    while (read(unit, buf, sizeof buf) > 0) {
    }
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // start-up
  double worst = 0;
  for (auto _ : state) {
    drainUnit();
    const unsigned char announce = 0xBE;
    const auto t0 = Clock::now();
    if (write(unit, &announce, 1) != 1) std::abort();
    bool requested = false;
    while (!requested) {
      pollfd p{unit, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return state.SkipWithError("no request within 2 s");
      unsigned char buf[64];
      const ssize_t n = read(unit, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) requested |= buf[i] == 0x00;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    worst = std::max(worst, seconds);
    if (write(unit, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
      std::abort();
    // The download ends and the beep sounds for a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));
  }
  state.counters["worst_ms"] = worst * 1000;

  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  done = true;
  drain.join();
  close(terminal);
  close(unit);
  close(slave);
  RemoveFolder(dir);
}
BENCHMARK(BM_AnnounceToRequest)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
