// Test support for the window family: a program on a small in-memory screen with its
// desktop, and a window holding a scroller with a vertical scroll bar.
#pragma once

#include <string>

#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"
#include "tv/core/scroller.h"
#include "tv/core/window.h"
#include "tv/memory_screen/memory_screen.h"

namespace tv::testing {

// A window that tells when it is destroyed and can refuse to close.
class TTrackedWindow : public TWindow {
 public:
  TTrackedWindow(const TRect& r, std::string title, int number, bool* destroyed = nullptr)
      : TWindow(r, std::move(title), number), Destroyed(destroyed) {}
  ~TTrackedWindow() override {
    if (Destroyed) *Destroyed = true;
  }
  bool Valid(uint16_t command) override { return command != cmClose || MayClose; }
  bool* Destroyed;
  bool MayClose = true;
};

// A window with a scroller over a 100-line area and a keyboard-handling vertical bar.
struct TScrollWindow {
  TTrackedWindow* Window;
  TScrollBar* Bar;
  TScroller* Scroller;
};

inline TScrollWindow MakeScrollWindow(const TRect& r, std::string title, int number,
                                      uint16_t barOptions = sbVertical | sbHandleKeyboard) {
  TScrollWindow w;
  w.Window = new TTrackedWindow(r, std::move(title), number);
  w.Bar = w.Window->StandardScrollBar(barOptions);
  TRect interior = w.Window->GetExtent();
  interior.Grow(-1, -1);
  w.Scroller = new TScroller(interior, nullptr, w.Bar);
  w.Scroller->GrowMode = gfGrowHiX | gfGrowHiY;
  w.Window->Insert(w.Scroller);
  w.Scroller->SetLimit(interior.Size().X, 100);
  return w;
}

// 40 x 14 screen: the desktop takes rows 1..12, so desktop (x, y) is screen (x, y + 1).
struct TWindowsFixture {
  TMemoryScreen Screen{40, 14};
  TProgram App{&Screen};
  TCommandSet SavedCommands;
  // The command set is program-wide: what a test's windows enabled must not leak into the
  // next test (the program's teardown destroys windows without deselecting them).
  TWindowsFixture() {
    TView::GetCommands(SavedCommands);
    App.InitProgram();
  }
  ~TWindowsFixture() { TView::SetCommands(SavedCommands); }
  void Pump() { RunUntilIdle(App, Screen); }
  std::string Text(int x, int y, int width) const { return Screen.Text(x, y, width); }
  // Screen text of a window's rows, from its bounds in desktop coordinates.
  std::string Line(const TView* v, int row) const {
    const TRect b = v->GetBounds();
    return Screen.Text(b.A.X, b.A.Y + 1 + row, b.B.X - b.A.X);
  }
};

}  // namespace tv::testing
