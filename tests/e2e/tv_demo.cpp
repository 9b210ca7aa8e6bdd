// A small program of the window family on the real terminal, for end-to-end tests in tmux
// and for trying the framework by hand: two numbered windows with scrollers whose rows show
// the line numbers of a 100-line area, so that a screen capture tells the scroll position.
//
// Keys: F6 / Shift-F6 next / previous window, Alt-1 / Alt-2 select a window, Ctrl-F5 move
// and resize with the keyboard, F5 zoom, Alt-F3 close, Alt-X or Esc quit. The mouse moves
// windows by their top line and resizes them by the bottom-right corner.
#include <cstdio>
#include <exception>
#include <string>

#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"
#include "tv/core/scroller.h"
#include "tv/core/window.h"
#include "tv/terminal/terminal_screen.h"

namespace {

using namespace tv;

class TLineView : public TScroller {
 public:
  TLineView(const TRect& r, TScrollBar* v) : TScroller(r, nullptr, v) {
    GrowMode = gfGrowHiX | gfGrowHiY;
  }
  void Draw() override {
    const uint8_t attr = MapColor(1);
    for (int y = 0; y < Size.Y; ++y) {
      TDrawBuffer b;
      b.MoveChar(0, ' ', attr, Size.X);
      const int line = Delta.Y + y;
      if (line < Limit.Y) b.MoveStr(1, "line " + std::to_string(line), attr);
      WriteLine(0, y, Size.X, 1, b);
    }
  }
};

TWindow* MakeWindow(const TRect& r, const char* title, int number, int palette) {
  auto* w = new TWindow(r, title, number);
  w->Palette = palette;
  TScrollBar* bar = w->StandardScrollBar(sbVertical | sbHandleKeyboard);
  TRect inside = w->GetExtent();
  inside.Grow(-1, -1);
  auto* view = new TLineView(inside, bar);
  w->Insert(view);
  view->SetLimit(inside.Size().X, 100);
  return w;
}

class TDemoApp : public TProgram {
 public:
  explicit TDemoApp(TScreen* s) : TProgram(s) {
    InitProgram();
    const TRect d = Desktop->GetExtent();
    Desktop->InsertWindow(
        MakeWindow(TRect(2, 1, d.B.X / 2 + 8, d.B.Y - 2), "Left", 2, wpCyanWindow));
    Desktop->InsertWindow(
        MakeWindow(TRect(d.B.X / 2 - 8, 2, d.B.X - 2, d.B.Y - 1), "Right", 1, wpBlueWindow));
  }

  void HandleEvent(TEvent& e) override {
    // Shift-F6 has a PC key code of its own.
    constexpr uint16_t kbShiftF6 = 0x5900;
    if (e.What == evKeyDown) {
      uint16_t command = 0;
      switch (e.KeyCode) {
        case kbF6:
          command = cmNext;
          break;
        case kbShiftF6:
          command = cmPrev;
          break;
        case kbF5:
          command = cmZoom;
          break;
        case kbCtrlF5:
          command = cmResize;
          break;
        case kbAltF3:
          command = cmClose;
          break;
        case kbAltX:
        case kbEsc:
          command = cmQuit;
          break;
        default:
          break;
      }
      if (command && CommandEnabled(command)) e = CommandEvent(command);
    }
    TProgram::HandleEvent(e);
  }
};

}  // namespace

int main() {
  try {
    TTerminalScreen screen;
    TDemoApp app(&screen);
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tv_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
