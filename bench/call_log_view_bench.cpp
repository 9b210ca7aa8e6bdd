// Cost of the call log window on a long log: a redraw (every visible row is one positioned
// read of the file, so the cost follows the rows, not the log's length) and the opening of
// the window at start-up (open the file, size it, scroll to the end, find the phone book).
// The log lies in a temporary folder, in the page cache after the first pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "models/calllog/call_log_file.h"
#include "models/calllog/marked_list.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"

namespace {

using namespace kalmir;

// A folder of its own holding a call log of count records, current while it lives.
class TLogFolder {
 public:
  explicit TLogFolder(int count) : Old(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kalmir-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Path = pattern;
    std::filesystem::current_path(Path);
    std::ofstream out(std::string(kCallLogFileName), std::ios::binary);
    for (int k = 0; k < count; ++k) {
      char number[16];
      std::snprintf(number, sizeof number, "5%06d", k % 1000000);
      const TCallRecord rec = k < 2 ? TCallRecord{} : MakeCallRecord(number, "1", "05. 3", " 9:05");
      out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
  }
  ~TLogFolder() {
    std::filesystem::current_path(Old);
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }

 private:
  std::filesystem::path Old;
  std::filesystem::path Path;
};

TCallLogWindow* OpenWindow() {
  tv::TRect r = tv::Desktop->GetExtent();
  r.B.Y -= 3;
  auto* w = new TCallLogWindow(r, "calls", 1);
  tv::Desktop->InsertWindow(w);
  return w;
}

// Arguments: the number of records, the number of marks (each shown row scans the marks).
void BM_RedrawCallLogWindow(benchmark::State& state) {
  TLogFolder folder(static_cast<int>(state.range(0)));
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram app(&screen);
  app.InitProgram();
  TCallLogWindow* w = OpenWindow();
  const TCallRecNo count = CallLogFile.RecordCount();
  for (int i = 0; i < state.range(1); ++i) MarkedList->Insert(new TCallRef(count - 1 - i, "5000000"));
  MarksPresent = state.range(1) > 0;
  for (auto _ : state) {
    w->DrawView();
    app.Present();
    benchmark::DoNotOptimize(screen.CellAt(10, 10));
  }
  MarkedList->FreeAll();
  MarksPresent = false;
}
BENCHMARK(BM_RedrawCallLogWindow)
    ->Args({100, 0})
    ->Args({32767, 0})
    ->Args({32767, 100})
    ->Unit(benchmark::kMicrosecond);

// One open and one close of the window, as the start-up and the shutdown do them.
void BM_OpenCallLogWindow(benchmark::State& state) {
  TLogFolder folder(static_cast<int>(state.range(0)));
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram app(&screen);
  app.InitProgram();
  for (auto _ : state) {
    TCallLogWindow* w = OpenWindow();
    benchmark::DoNotOptimize(w->LogView->Delta.Y);
    delete w;
  }
}
BENCHMARK(BM_OpenCallLogWindow)->Arg(100)->Arg(32767)->Unit(benchmark::kMicrosecond);

// The first picture after the open: the window opened, drawn and presented.
void BM_OpenAndShowCallLogWindow(benchmark::State& state) {
  TLogFolder folder(static_cast<int>(state.range(0)));
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram app(&screen);
  app.InitProgram();
  for (auto _ : state) {
    TCallLogWindow* w = OpenWindow();
    app.Present();
    benchmark::DoNotOptimize(screen.CellAt(10, 10));
    delete w;
  }
}
BENCHMARK(BM_OpenAndShowCallLogWindow)->Arg(32767)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
