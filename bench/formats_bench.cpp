// Export of a 1,000,000-call log through each call form, the way an exporter runs it: every
// call appended to one string that is handed on (here: dropped) whenever it passes 256 KiB,
// so that memory stays flat. Target: the whole log in well under a second per form. Calls
// alternate between a named and an unnamed number and include a date with no calendar day.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/call_export.h"
#include "tv/base/cp866.h"

namespace {

using namespace kalmir;
using namespace tv::literals;

constexpr int kCalls = 1'000'000;
constexpr std::size_t kFlushBytes = 256 << 10;

void ExportLog(benchmark::State& state, TCallExportFormat format) {
  char numbers[100][8];
  for (int k = 0; k < 100; ++k) std::snprintf(numbers[k], sizeof numbers[k], "5%06d", k * 7919);
  const std::string_view dates[] = {"05. 3", "31.12", "29. 2", "00. 0"};
  const std::string_view comment = "Петров, Иван \"Ваня\""_cp;
  std::size_t bytes = 0;
  for (auto _ : state) {
    TCallExporter exporter(format, TLocalDate{2025, 3, 5});
    std::string out;
    out.reserve(kFlushBytes + 4096);
    exporter.Begin(out);
    for (int n = 1; n <= kCalls; ++n) {
      TCallFields call{numbers[n % 100],
                       "1",
                       dates[n % 4],
                       " 9:05",
                       n % 2 ? std::optional<std::string_view>(comment) : std::nullopt,
                       "-"};
      exporter.Add(out, n, call);
      if (out.size() > kFlushBytes) {
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
        out.clear();
      }
    }
    exporter.End(out);
    bytes += out.size();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ExportCsv(benchmark::State& s) { ExportLog(s, TCallExportFormat::Csv); }
void BM_ExportJson(benchmark::State& s) { ExportLog(s, TCallExportFormat::Json); }
void BM_ExportJsonLines(benchmark::State& s) { ExportLog(s, TCallExportFormat::JsonLines); }
void BM_ExportNcid(benchmark::State& s) { ExportLog(s, TCallExportFormat::Ncid); }

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJsonLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportNcid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
