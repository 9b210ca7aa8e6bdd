// The real program on an 80 x 25 pseudo-terminal, in folders made by kalmir-setup: a fresh
// one, and one whose call log holds 1,000,000 calls and whose phone book holds 16,380 entries
// (the most it takes), the comments of the last calls among them.
//
//   BM_StartToFirstScreen  from the fork to the last byte of the first full screen, and the
//                          peak resident memory of the process;
//   BM_ScrollOnTerminal    Ctrl-PgUp and Ctrl-PgDn with the record cursor shown, from the key
//                          written to the terminal to the last byte of the new screen.
//
// A screen is over when the program falls silent: the time taken is that of its last byte
// before a pause without output (a quarter of a second after the start, 30 ms after a key),
// and the output must show what that screen shows. The peak memory is VmHWM of the running
// process after its first screen, and the rusage maximum when it has ended.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_call_log.h"
#include "bench/bench_line.h"
#include "bench/bench_program.h"
#include "models/phonebook/book_record.h"

#if defined(KALMIR_BINARY) && defined(KALMIR_SETUP)

namespace {

using Clock = std::chrono::steady_clock;
using namespace kalmir;

constexpr long kLongLog = 1000000;
constexpr long kFullBook = 16380;

// The phone book as the program writes it, in ascending order: the two leading entries of a
// fresh installation, then the numbers of the log's last calls, each with a comment.
void WriteFullBook(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&](const std::string& phone, const std::string& comment) {
    TBookRec rec;
    rec.Phone.Assign(phone);
    rec.Comment.Assign(comment);
    out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
  };
  put("", "");
  put(" ", "");
  for (long k = 1000000 - (kFullBook - 2); k < 1000000; ++k) {
    char phone[16], comment[48];
    std::snprintf(phone, sizeof phone, "5%06ld", k);
    // "Абонент" in cp866, and the number.
    std::snprintf(comment, sizeof comment, "\x80\xA1\xAE\xAD\xA5\xAD\xE2 %ld", k);
    put(phone, comment);
  }
  if (!out) std::abort();
}

long VmHwmKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// What the terminal shows until the program has been silent for quietMs, the first byte
// awaited for up to five seconds; last is the time of the last byte.
std::string ReadScreen(int terminal, int quietMs, Clock::time_point& last) {
  std::string output;
  char buf[65536];
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, output.empty() ? 5000 : quietMs) <= 0) break;
    const ssize_t n = read(terminal, buf, sizeof buf);
    if (n <= 0) break;
    last = Clock::now();
    output.append(buf, static_cast<std::size_t>(n));
  }
  return output;
}

// Ends the program and gives its peak memory from its resource usage.
long StopProgram(pid_t program, int terminal) {
  kill(program, SIGTERM);
  Clock::time_point ignored;
  ReadScreen(terminal, 1000, ignored);
  int status = 0;
  rusage usage{};
  wait4(program, &status, 0, &usage);
  close(terminal);
  return usage.ru_maxrss;
}

// A folder made by kalmir-setup under a fresh folder, with the long log and the full phone
// book when loaded. The caller removes dir.
// The program's folder, with its COM2 a silent line (line: its master side, for the caller to
// close), so that the start-up meets a port as a user with a unit does.
std::string SetUpFolder(const std::string& dir, bool loaded, int& line) {
  const std::string run = dir + "/run";
  if (std::system((std::string(KALMIR_SETUP) + " " + run + " >/dev/null").c_str()) != 0) return "";
  line = bench::LinkSilentLine(run);
  if (loaded) {
    bench::AppendBenchRecords(2, kLongLog - 2, run + "/" + std::string(kCallLogFileName));
    WriteFullBook(run + "/KALMIR.BOO");
  }
  return run;
}

// The first text of output (UTF-8) of those given that it lacks, or "".
std::string Lacking(const std::string& output, const std::vector<std::string>& texts) {
  for (const std::string& text : texts)
    if (output.find(text) == std::string::npos) return text;
  return "";
}

// Argument: 0 a fresh folder, 1 the long log and the full phone book.
void BM_StartToFirstScreen(benchmark::State& state) {
  const bool loaded = state.range(0) == 1;
  const std::string dir = bench::MakeFolder();
  int line = -1;
  const std::string run = SetUpFolder(dir, loaded, line);
  if (run.empty()) return state.SkipWithError("kalmir-setup failed");
  // What the first screen shows in every case: the call log's title and the status line; and
  // with the long log its last call, numbered, with the phone book's comment.
  std::vector<std::string> shown = {"Приходящие звонки", "F10"};
  if (loaded) {
    shown.push_back(std::to_string(kLongLog - 2));
    shown.push_back("Абонент " + std::to_string(kLongLog - 1));
  }

  long peakKb = 0;
  for (auto _ : state) {
    int terminal = -1;
    const auto t0 = Clock::now();
    const pid_t program = bench::StartOnTerminal(KALMIR_BINARY, run, terminal);
    auto last = t0;
    const std::string output = ReadScreen(terminal, 250, last);
    peakKb = std::max({peakKb, VmHwmKb(program), StopProgram(program, terminal)});
    const std::string lacking = Lacking(output, shown);
    if (!lacking.empty()) {
      close(line);
      bench::RemoveFolder(dir);
      return state.SkipWithError(("the first screen lacks " + lacking).c_str());
    }
    state.SetIterationTime(std::chrono::duration<double>(last - t0).count());
  }
  close(line);
  bench::RemoveFolder(dir);
  state.counters["goal_ms"] = 30;
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024;
  state.counters["goal_peak_rss_MB"] = 8;
}
BENCHMARK(BM_StartToFirstScreen)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// On the long log, each round Ctrl-PgUp to the first call and Ctrl-PgDn back to the last;
// the argument says which is timed: 0 Ctrl-PgDn, 1 Ctrl-PgUp.
void BM_ScrollOnTerminal(benchmark::State& state) {
  const std::string dir = bench::MakeFolder();
  int line = -1;
  const std::string run = SetUpFolder(dir, true, line);
  if (run.empty()) return state.SkipWithError("kalmir-setup failed");
  int terminal = -1;
  const pid_t program = bench::StartOnTerminal(KALMIR_BINARY, run, terminal);
  Clock::time_point last;
  ReadScreen(terminal, 250, last);
  struct TKey {
    std::string Bytes;  // as xterm sends it
    std::string Shown;  // a text the new screen writes
  };
  const TKey showCursor{"\x1B[2;5~", ""};
  const TKey toStart{"\x1B[5;5~", "000002"};  // the first call, number 5000002
  const TKey toEnd{"\x1B[6;5~", std::to_string(kLongLog - 2)};
  const bool timeToStart = state.range(0) == 1;
  std::string failure;
  auto press = [&](const TKey& key) {
    const auto t0 = Clock::now();
    if (write(terminal, key.Bytes.data(), key.Bytes.size()) !=
        static_cast<ssize_t>(key.Bytes.size()))
      std::abort();
    auto end = t0;
    const std::string output = ReadScreen(terminal, 30, end);
    if (!key.Shown.empty() && output.find(key.Shown) == std::string::npos)
      failure = "the screen after a key lacks " + key.Shown;
    return std::chrono::duration<double>(end - t0).count();
  };
  press(showCursor);
  for (auto _ : state) {
    const double startSeconds = press(toStart);
    const double endSeconds = press(toEnd);
    if (!failure.empty()) break;
    state.SetIterationTime(timeToStart ? startSeconds : endSeconds);
  }
  StopProgram(program, terminal);
  close(line);
  bench::RemoveFolder(dir);
  if (!failure.empty()) return state.SkipWithError(failure.c_str());
  state.counters["goal_ms"] = 1;
}
BENCHMARK(BM_ScrollOnTerminal)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

#endif

BENCHMARK_MAIN();
