// Cost of a full redraw of an 80 x 25 screen: desktop, two framed windows with scroll bars
// and text-filled scrollers, presented once, as after a resize or a return from the shell.
#include <benchmark/benchmark.h>

#include <string>

#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"
#include "tv/core/scroller.h"
#include "tv/core/window.h"
#include "tv/memory_screen/memory_screen.h"

namespace {

using namespace tv;

class TTextView : public TScroller {
 public:
  TTextView(const TRect& r, TScrollBar* v) : TScroller(r, nullptr, v) {}
  void Draw() override {
    const uint8_t attr = MapColor(1);
    for (int y = 0; y < Size.Y; ++y) {
      TDrawBuffer b;
      b.MoveChar(0, ' ', attr, Size.X);
      b.MoveStr(1, "  " + std::to_string(Delta.Y + y) + " \xB3 1234567 \xB3 1 \xB3 05. 3 \xB3  9:05 \xB3", attr);
      WriteLine(0, y, Size.X, 1, b);
    }
  }
};

TWindow* MakeWindow(const TRect& r, int number) {
  auto* w = new TWindow(r, "Window", number);
  TScrollBar* bar = w->StandardScrollBar(sbVertical | sbHandleKeyboard);
  TRect inside = w->GetExtent();
  inside.Grow(-1, -1);
  auto* v = new TTextView(inside, bar);
  w->Insert(v);
  v->SetLimit(78, 1000);
  return w;
}

void BM_FullRedraw80x25(benchmark::State& state) {
  TMemoryScreen screen(80, 25);
  TProgram app(&screen);
  app.InitProgram();
  Desktop->InsertWindow(MakeWindow(TRect(20, 1, 73, 22), 2));
  Desktop->InsertWindow(MakeWindow(TRect(0, 0, 80, 20), 1));
  for (auto _ : state) {
    app.Redraw();
    app.Present();
    benchmark::DoNotOptimize(screen.CellAt(10, 10));
  }
}
BENCHMARK(BM_FullRedraw80x25)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
