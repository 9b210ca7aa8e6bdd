// Cost of the call log window on a long log: a redraw (every visible row is one positioned
// read of the file, so the cost follows the rows, not the log's length) and the opening of
// the window at start-up (open the file, size it, scroll to the end, find the phone book).
// The log lies in a temporary folder, in the page cache after the first pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/bench_call_log.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/marked_list.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"

namespace {

using namespace kalmir;

using bench::OpenCallLogWindow;
using bench::TLogFolder;

// Arguments: the number of records, the number of marks (each shown row scans the marks).
void BM_RedrawCallLogWindow(benchmark::State& state) {
  TLogFolder folder(static_cast<int>(state.range(0)));
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram app(&screen);
  app.InitProgram();
  TCallLogWindow* w = OpenCallLogWindow();
  const TCallRecNo count = CallLogFile.RecordCount();
  for (int i = 0; i < state.range(1); ++i)
    MarkedList->Insert(new TCallRef(count - 1 - i, "5000000"));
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
    TCallLogWindow* w = OpenCallLogWindow();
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
    TCallLogWindow* w = OpenCallLogWindow();
    app.Present();
    benchmark::DoNotOptimize(screen.CellAt(10, 10));
    delete w;
  }
}
BENCHMARK(BM_OpenAndShowCallLogWindow)->Arg(32767)->Unit(benchmark::kMicrosecond);

// Ctrl-PgDn and Ctrl-PgUp with the record cursor shown, on a log of arg 0 records: the key
// through the view and the window's scroll bar, the redraw from the file and the frame
// presented. Each round goes from the end (where the window opens) to the start and back;
// arg 1 says which way is timed: 0 to the end, 1 to the start.
void BM_ScrollCallLogEnds(benchmark::State& state) {
  TLogFolder folder(state.range(0));
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram app(&screen);
  app.InitProgram();
  OpenCallLogWindow();
  screen.InjectKey(tv::kbCtrlIns);
  tv::RunUntilIdle(app, screen);
  const uint16_t timedKey = state.range(1) == 0 ? tv::kbCtrlPgDn : tv::kbCtrlPgUp;
  // The last row of the view, screen row 19, shows the last call at the end of the log.
  char lastNo[32];
  std::snprintf(lastNo, sizeof lastNo, " %5ld ", static_cast<long>(state.range(0) - 2));
  for (auto _ : state) {
    for (const uint16_t key : {tv::kbCtrlPgUp, tv::kbCtrlPgDn}) {
      screen.InjectKey(key);
      const auto t0 = std::chrono::steady_clock::now();
      tv::RunUntilIdle(app, screen);
      const auto t1 = std::chrono::steady_clock::now();
      if (key == timedKey) state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (screen.RowBytes(19).substr(1, std::strlen(lastNo)) != lastNo)
      return state.SkipWithError("the end of the log is not on the screen");
  }
  state.counters["goal_ms"] = 1;
}
BENCHMARK(BM_ScrollCallLogEnds)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
