// The search by mask from the user's Enter in the mask dialog to the results window on the
// screen: the scan of the whole log, the results list filled, the window opened, drawn and
// presented. Three masks: one call fits, no call fits, every call fits (the list then holds
// as many as it can, and the rest are counted for the notice, which an Enter closes).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_call_log.h"
#include "models/calllog/call_log_file.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"
#include "vocabulary/commands.h"
#include "vocabulary/program_windows.h"

namespace {

using namespace kalmir;

enum TMaskKind { kOneFits, kNoneFits, kAllFit };

std::string MaskOf(TMaskKind kind) {
  switch (kind) {
    case kOneFits:
      return "5012345";
    case kNoneFits:
      return "9";
    case kAllFit:
      break;
  }
  return "";  // the offered "-------"
}

// Arguments: the number of records, the mask (TMaskKind).
void BM_MaskSearch(benchmark::State& state) {
  bench::TLogFolder folder(state.range(0));
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram app(&screen);
  app.InitProgram();
  TCallLogWindow* window = bench::OpenCallLogWindow();
  const std::string mask = MaskOf(static_cast<TMaskKind>(state.range(1)));
  for (auto _ : state) {
    // The application brings the call log forward and posts the search.
    window->Select();
    window->LogView->Select();
    app.PutEvent(tv::CommandEvent(cmRunMaskSearch, tv::evMessage));
    // The dialog opens with its text selected: typing replaces it. The second Enter closes
    // the notice when one comes, and finds nobody to take it when none does.
    screen.InjectText(mask);
    screen.InjectKey(tv::kbEnter);
    screen.InjectKey(tv::kbEnter);
    tv::RunUntilIdle(app, screen);
    if (!SearchWindow) return state.SkipWithError("no results window");
  }
  state.counters["listed"] = window->LogView->Results->Count() - 2;
  state.counters["goal_ms"] = state.range(0) > 32767 ? 50 : 5;
}
BENCHMARK(BM_MaskSearch)
    ->ArgsProduct({{32767, 1000000}, {kOneFits, kNoneFits, kAllFit}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
