// The real program's start-up: from the fork to the last byte of its first full screen on an
// 80 x 25 pseudo-terminal, and the peak resident memory of the process. Two folders made by
// kalmir-setup: a fresh one, and one whose call log holds 1,000,000 calls and whose phone book
// holds 16,380 entries (the most it takes), the comments of the last calls among them.
//
// The first screen is over when the program falls silent: the time taken is that of its
// last byte before a quarter of a second without output, once the output holds the call
// log's title, the status line and, with the long log, the last call's number and comment. The peak
// memory is VmHWM of the running process after that screen, and the rusage maximum when it has
// ended.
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

struct TStart {
  double Seconds = 0;  // fork to the last byte of the first screen
  long PeakKb = 0;
  std::string Output;
};

// Starts the program in folder on a pseudo-terminal and reads its first screen.
TStart StartOnce(const std::string& folder) {
  TStart start;
  int terminal = -1;
  const auto t0 = Clock::now();
  const pid_t program = bench::StartOnTerminal(KALMIR_BINARY, folder, terminal);
  auto last = t0;
  char buf[65536];
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    const int wait = start.Output.empty() ? 5000 : 250;
    if (poll(&p, 1, wait) <= 0) break;
    const ssize_t n = read(terminal, buf, sizeof buf);
    if (n <= 0) break;
    last = Clock::now();
    start.Output.append(buf, static_cast<std::size_t>(n));
  }
  start.Seconds = std::chrono::duration<double>(last - t0).count();
  start.PeakKb = VmHwmKb(program);

  kill(program, SIGTERM);
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0 || read(terminal, buf, sizeof buf) <= 0) break;
  }
  int status = 0;
  rusage usage{};
  wait4(program, &status, 0, &usage);
  close(terminal);
  start.PeakKb = std::max(start.PeakKb, usage.ru_maxrss);
  return start;
}

// Argument: 0 a fresh folder, 1 the long log and the full phone book.
void BM_StartToFirstScreen(benchmark::State& state) {
  const bool loaded = state.range(0) == 1;
  const std::string dir = bench::MakeFolder();
  const std::string run = dir + "/run";
  if (std::system((std::string(KALMIR_SETUP) + " " + run + " >/dev/null").c_str()) != 0)
    return state.SkipWithError("kalmir-setup failed");
  // What the first screen shows in every case: the call log's title and the status line; and
  // with the long log its last call, numbered, with the phone book's comment.
  std::vector<std::string> shown = {"Приходящие звонки", "F10"};
  if (loaded) {
    bench::AppendBenchRecords(2, kLongLog - 2, run + "/" + std::string(kCallLogFileName));
    WriteFullBook(run + "/KALMIR.BOO");
    shown.push_back(std::to_string(kLongLog - 2));
    shown.push_back("Абонент " + std::to_string(kLongLog - 1));
  }

  long peakKb = 0;
  for (auto _ : state) {
    const TStart start = StartOnce(run);
    for (const std::string& text : shown)
      if (start.Output.find(text) == std::string::npos) {
        bench::RemoveFolder(dir);
        return state.SkipWithError(("the first screen lacks " + text).c_str());
      }
    state.SetIterationTime(start.Seconds);
    peakKb = std::max(peakKb, start.PeakKb);
  }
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

}  // namespace

#endif

BENCHMARK_MAIN();
