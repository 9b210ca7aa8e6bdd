// The data commands on a long call log, as a user runs them: each command is a process of its
// own (the program named by KALMIR_EXCHANGE), timed from start to end, with its peak resident
// memory from the kernel (wait4). Exports of 100,000 and 1,000,000 calls show whether memory
// stays flat as the log grows. Prints figure and goal side by side.
//
// Goals: an export of a million calls in seconds, not minutes (under 5 s each form); memory
// flat (under 16 MB, and the million-call export within 2 MB of the 100,000-call one); the
// statistics of a million calls under 5 s, their memory growing with the different numbers
// (about 5 bytes each), not with the calls: under 16 MB for the 666,000 different numbers of
// this log, and for a million calls from a million numbers (56 MB before the numbers were
// packed into a sorted run); an import of 10,000 entries under 2 s; an import of a
// million-line file, which fills the book and refuses the rest, in memory that the book sets,
// not the file (under 32 MB for a 42 MB file; before the file was read a piece at a time it
// took 433 MB).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_line.h"
#include "models/calllog/call_record.h"

namespace {

struct TRun {
  double Seconds = 0;
  double PeakMb = 0;
  int Exit = -1;
};

// Runs the program with args, its standard output into out_file.
TRun Run(std::vector<std::string> args, const std::string& out_file = "/dev/null") {
  args.insert(args.begin(), KALMIR_EXCHANGE);
  std::fflush(stdout);  // or the child's copy of the buffer reaches its output too
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* out = std::freopen(out_file.c_str(), "w", stdout);
    if (!out) _exit(127);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TRun run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void Row(const std::string& what, const TRun& run, double time_goal, double memory_goal) {
  const bool ok = run.Exit == 0 && run.Seconds < time_goal && run.PeakMb < memory_goal;
  std::printf("%-34s %7.2f s  goal < %4.1f s  %7.1f MB  goal < %5.1f MB  %s\n", what.c_str(),
              run.Seconds, time_goal, run.PeakMb, memory_goal,
              run.Exit != 0 ? "FAILED"
              : ok          ? "ok"
                            : "MISSED");
  // The bench table's rows; a command that failed has no figures worth a row.
  if (run.Exit != 0) return;
  std::printf("ROW\t%s\t%.3f\ts\t%g\n", what.c_str(), run.Seconds, time_goal);
  std::printf("ROW\t%s peak rss\t%.1f\tMB\t%g\n", what.c_str(), run.PeakMb, memory_goal);
}

// A log of calls: a few numbers call often, most once (or, every_one_new, each call from a
// number of its own); dates over the year, one call in a thousand with the unset clock's date.
void WriteLog(const std::string& path, int calls, bool every_one_new = false) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string leading(2 * sizeof(kalmir::TCallRecord), '\0');
  out.write(leading.data(), static_cast<std::streamsize>(leading.size()));
  char number[8], date[6], time[6];
  for (int k = 0; k < calls; ++k) {
    // 7919 and 10,000,000 have no common factor: a million different numbers.
    std::snprintf(number, sizeof number, "%07d",
                  every_one_new || k % 3 ? (k * 7919) % 10000000 : (k % 50) * 11);
    if (k % 1000 == 999)
      std::snprintf(date, sizeof date, "00. 0");
    else
      std::snprintf(date, sizeof date, "%02d.%2d", k % 28 + 1, k % 12 + 1);
    std::snprintf(time, sizeof time, "%2d:%02d", k % 24, k % 60);
    const kalmir::TCallRecord rec = kalmir::MakeCallRecord(number, "1", date, time);
    out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
}

}  // namespace

int main() {
  const std::string dir = kalmir::bench::MakeFolder();
  const std::string data = dir + "/data";
  if (std::system((std::string(KALMIR_SETUP) + " " + data + " >/dev/null").c_str()) != 0) {
    std::printf("kalmir-setup failed\n");
    return 1;
  }
  {
    std::ofstream csv(dir + "/book.csv");
    csv << "number,comment\n";
    for (int i = 0; i < 10000; ++i) csv << (i * 11) << ",\"Абонент, номер " << i << "\"\n";
  }
  Row("import book (10,000 entries)", Run({"import", "book", dir + "/book.csv", "--dir", data}), 2,
      64);
  {
    // A million lines of distinct numbers into the book of 10,000 entries: it fills up, and
    // the summary lists every line refused.
    std::ofstream csv(dir + "/million.csv");
    csv << "number,comment\n";
    for (int i = 0; i < 1000000; ++i)
      csv << 1000000 + (i * 7) % 9000000 << ",\"Абонент, номер " << i << "\"\n";
  }
  Row("import book (a million lines)",
      Run({"import", "book", dir + "/million.csv", "--dir", data}, dir + "/summary.txt"), 5, 32);

  std::vector<double> peaks;
  for (const int calls : {100000, 1000000}) {
    WriteLog(data + "/KALMIR.OPS", calls);
    const std::string n = calls == 100000 ? "100k" : "1M";
    for (const char* format : {"csv", "json", "jsonl", "ncid"}) {
      const TRun run = Run(
          {"export", "calls", "--dir", data, "--format", format, "--output", dir + "/calls.out"});
      Row("export calls " + n + " " + format + " to a file", run, 5, 16);
      if (std::string(format) == "json") peaks.push_back(run.PeakMb);
    }
    Row("export calls " + n + " csv to stdout", Run({"export", "calls", "--dir", data}), 5, 16);
    Row("stats " + n, Run({"stats", "--dir", data}), 5, 16);
    Row("stats " + n + " --plot", Run({"stats", "--dir", data, "--plot", dir + "/s.svg"}), 5, 16);
  }
  WriteLog(data + "/KALMIR.OPS", 1000000, true);
  Row("stats 1M calls of 1M numbers", Run({"stats", "--dir", data}), 5, 16);
  Row("stats 1M calls of 1M numbers json", Run({"stats", "--dir", data, "--format", "json"}), 5,
      16);
  Row("export book (10,000 entries)", Run({"export", "book", "--dir", data, "--format", "vcard"}),
      1, 16);
  const double growth = peaks[1] - peaks[0];
  std::printf("%-34s %7.1f MB  goal < 2.0 MB  %s\n", "json export memory, 1M minus 100k", growth,
              growth < 2 ? "ok" : "MISSED");
  std::printf("ROW\tjson export memory, 1M minus 100k\t%.1f\tMB\t2\n", growth);
  kalmir::bench::RemoveFolder(dir);
  return 0;
}
