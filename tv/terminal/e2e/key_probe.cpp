// A test program for the terminal screen: shows every event it receives as a numbered
// line, a row of Cyrillic and box-drawing cells, the screen size and a coloured cell, so
// that a tmux-driven test can type at it and read the results back. Ctrl-Q quits; Ctrl-Z
// hands the terminal to a child shell command and takes it back. Each byte written to the
// FIFO (the wake descriptor) is counted on the top line.
//
//   key_probe [PIDFILE [FIFO]]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string>

#include "tv/base/cp866.h"
#include "tv/terminal/terminal_screen.h"

namespace {

using namespace tv::literals;

std::string Describe(int number, const tv::TEvent& e) {
  char buf[80];
  if (e.What == tv::evKeyDown) {
    std::snprintf(buf, sizeof buf, "E%03d KEY %04X CH %02X SH %02X", number, e.KeyCode, e.CharCode,
                  e.ShiftState);
  } else {
    const char* what = e.What == tv::evMouseDown ? "DOWN" : e.What == tv::evMouseUp ? "UP" : "MOVE";
    std::snprintf(buf, sizeof buf, "E%03d MOUSE %s %d %d B%d", number, what, e.Where.X, e.Where.Y,
                  e.Buttons);
  }
  return buf;
}

struct TFrame {
  tv::TPoint Size;
  std::vector<tv::TCell> Cells;
  void Reset(tv::TPoint size) {
    Size = size;
    Cells.assign(static_cast<std::size_t>(size.X) * size.Y, tv::TCell{' ', 0x07});
  }
  void Write(int x, int y, std::string_view text, uint8_t attr = 0x07) {
    if (y < 0 || y >= Size.Y) return;
    for (char c : text) {
      if (x >= 0 && x < Size.X)
        Cells[static_cast<std::size_t>(y) * Size.X + x] = {static_cast<uint8_t>(c), attr};
      ++x;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  try {
    tv::TTerminalScreen screen;
    if (argc > 1) {
      if (FILE* f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
      }
    }
    int wake = -1;
    if (argc > 2) {
      // Read-write, so that the FIFO never reports a hang-up when a writer closes it.
      wake = open(argv[2], O_RDWR | O_NONBLOCK);
      screen.SetWakeFd(wake);
    }
    int wakes = 0;
    std::deque<std::string> log;
    int count = 0;
    TFrame frame;
    std::vector<tv::TEvent> events;
    for (;;) {
      frame.Reset(screen.Size());
      char head[80];
      std::snprintf(head, sizeof head, "PROBE SIZE %dx%d COLORS %d WAKES %d", frame.Size.X,
                    frame.Size.Y, screen.Colors(), wakes);
      frame.Write(0, 0, head);
      frame.Write(0, 1, "Записная книжка"_cp);
      frame.Write(0, 2, "│─┼╔═╗"_cp);
      frame.Write(0, 3, "BLUE", 0x1E);
      frame.Write(5, 3, "RED", 0x4F);
      frame.Write(0, frame.Size.Y - 1, "STATUS");
      frame.Write(frame.Size.X - 1, frame.Size.Y - 1, "#");  // the cell curses finds hardest
      for (std::size_t i = 0; i < log.size(); ++i) frame.Write(0, 5 + static_cast<int>(i), log[i]);
      screen.Present(frame.Cells, {frame.Size.X - 1, 0}, true);

      events.clear();
      screen.WaitInput(-1, events);
      char buf[64];
      for (ssize_t n; wake >= 0 && (n = read(wake, buf, sizeof buf)) > 0;)
        wakes += static_cast<int>(n);
      for (const auto& e : events) {
        if (e.What == tv::evKeyDown && e.KeyCode == 0x1011) return 0;  // Ctrl-Q
        if (e.What == tv::evKeyDown && e.KeyCode == 0x2C1A) {          // Ctrl-Z
          screen.Suspend();
          [[maybe_unused]] int rc = std::system("printf 'CHILD RUNNING\\n'; read line");
          screen.Resume();
        }
        log.push_back(Describe(++count, e));
        while (log.size() > 15) log.pop_front();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "key_probe: %s\n", e.what());
    return 2;
  }
}
