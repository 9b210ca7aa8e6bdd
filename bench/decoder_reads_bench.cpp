// What one decoded download costs the call log file, by the length of the log: the duplicate
// check of the 99 entries and the append of the new calls. The record file's system calls are
// counted on their way out of the program (the benchmark is linked with --wrap for pread,
// pwrite and fstat), so the figures are the reads, writes and size queries per download,
// whatever layer above them asks. Two images: 99 calls the log does not hold (every entry is
// looked up, all 99 are appended), and one whose newest call is the log's last record
// (nothing appended).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bench/bench_call_log.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/image_decoder.h"
#include "models/unitlink/testing_image.h"

namespace {

long Reads = 0;
long Writes = 0;
long SizeQueries = 0;

}  // namespace

extern "C" {
ssize_t __real_pread(int fd, void* buf, size_t count, off_t offset);
ssize_t __real_pwrite(int fd, const void* buf, size_t count, off_t offset);
int __real_fstat(int fd, struct stat* st);

ssize_t __wrap_pread(int fd, void* buf, size_t count, off_t offset) {
  ++Reads;
  return __real_pread(fd, buf, count, offset);
}
ssize_t __wrap_pwrite(int fd, const void* buf, size_t count, off_t offset) {
  ++Writes;
  return __real_pwrite(fd, buf, count, offset);
}
int __wrap_fstat(int fd, struct stat* st) {
  ++SizeQueries;
  return __real_fstat(fd, st);
}
}

namespace {

using namespace kalmir;

// Arguments: the number of records in the log; 0 for 99 new calls, 1 for a known newest call.
void BM_DecodeDownload(benchmark::State& state) {
  const long records = state.range(0);
  const bool newestKnown = state.range(1) == 1;
  bench::TLogFolder folder(records);
  const auto calls = fixtures::NumberedCalls(kImageEntries);
  const auto image = fixtures::CollectionOf(fixtures::ImageOf(calls));
  if (newestKnown) {
    CallLogFile.Open();
    CallLogFile.AppendRecord(DecodeEntry(*image, 0));
    CallLogFile.Close();
  }
  const auto bytes = std::filesystem::file_size(kCallLogFileName);
  Settings.RememberFlags = kRememberUnidentified | kRememberPartial;
  if (!OpenCallLog()) return state.SkipWithError("the log does not open");

  testing::TAppendingSink sink;
  bool busy = true;
  long reads = 0, writes = 0, sizeQueries = 0;
  for (auto _ : state) {
    Reads = Writes = SizeQueries = 0;
    DecodeImage(*image, busy, sink);
    reads += Reads;
    writes += Writes;
    sizeQueries += SizeQueries;
    state.PauseTiming();
    if (truncate(std::string(kCallLogFileName).c_str(), static_cast<off_t>(bytes)) != 0)
      return state.SkipWithError("the log cannot be cut back");
    state.ResumeTiming();
  }
  CallLogFile.Close();

  const auto perDownload = benchmark::Counter::kAvgIterations;
  state.counters["reads"] = benchmark::Counter(static_cast<double>(reads), perDownload);
  state.counters["goal_reads"] = 99;
  state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), perDownload);
  state.counters["size_queries"] =
      benchmark::Counter(static_cast<double>(sizeQueries), perDownload);
}
BENCHMARK(BM_DecodeDownload)
    ->ArgsProduct({{100, 32767, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
