#include "tv/memory_screen/memory_screen.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "text/cp866.h"
#include "tv/core/program.h"

namespace tv {

TMemoryScreen::TMemoryScreen(int cols, int rows)
    : Size_{cols, rows}, Cells_(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {}

void TMemoryScreen::Present(const std::vector<TCell>& cells, TPoint cursor, bool cursorVisible) {
  Cells_ = cells;
  Cursor_ = cursor;
  CursorVisible_ = cursorVisible;
}

void TMemoryScreen::WaitInput(int timeoutMs, std::vector<TEvent>& out) {
  // The decoder holds a lone Esc until its escape delay is over, which a look does not wait.
  if (timeoutMs == 0 && !Queue_.empty() && Queue_.front().Undecided) return;
  // A look without waiting takes what has come, idle turn or not.
  if (Queue_.empty() || (IdleTurn_ && timeoutMs != 0)) {
    IdleTurn_ = false;
    // Only a wait that finds nothing to come takes its time; the idle turn between two events
    // is over as soon as the next event is there.
    if (Queue_.empty()) Clock_ += static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
    if (Loop_ && Loop_->HasTimers()) {
      // The loop's deadlines are in real time: an empty wait sleeps until the next is due, as
      // the terminal would, and while one is still to come the program is not starved.
      const auto until = std::min(Loop_->NextDeadline(),
                                  std::chrono::steady_clock::now() + std::chrono::seconds(5));
      if (Queue_.empty() || timeoutMs != 0) std::this_thread::sleep_until(until);
      Loop_->Dispatch(nullptr, 0);
      return;
    }
    if (Queue_.empty() && ++EmptyWaits_ >= StarveLimit) {
      EmptyWaits_ = 0;
      OnStarved();
    }
    return;
  }
  EmptyWaits_ = 0;
  Clock_ += MsPerEvent;
  out.insert(out.end(), Queue_.front().Events.begin(), Queue_.front().Events.end());
  Queue_.pop_front();
  IdleTurn_ = true;
}

void TMemoryScreen::TakeSettledInput(std::vector<TEvent>& out) {
  if (!Queue_.empty() && Queue_.front().Undecided) {
    Queue_.front().Undecided = false;
    Clock_ += kEscDelayMs;
  }
  WaitInput(0, out);
}

void TMemoryScreen::InjectKey(uint16_t keyCode, uint8_t shiftState) {
  Inject(KeyEvent(keyCode, shiftState));
}

void TMemoryScreen::InjectText(std::string_view cp866) {
  for (char c : cp866) {
    const auto ch = static_cast<uint8_t>(c);
    TEvent e = KeyEvent(static_cast<uint16_t>(ScanCodeOf(ch) << 8 | ch));
    Inject(e);
  }
}

void TMemoryScreen::InjectMouse(uint16_t what, int x, int y, uint8_t buttons, bool dbl) {
  Inject(MouseEvent(what, TPoint{x, y}, buttons, dbl));
}

void TMemoryScreen::InjectClick(int x, int y, uint8_t buttons, bool dbl) {
  InjectMouse(evMouseDown, x, y, buttons, dbl);
  InjectMouse(evMouseUp, x, y, 0);
}

void TMemoryScreen::InjectCommand(uint16_t command) { Inject(CommandEvent(command)); }

const TCell& TMemoryScreen::CellAt(int x, int y) const {
  static const TCell kOutside{};
  if (x < 0 || y < 0 || x >= Size_.X || y >= Size_.Y) return kOutside;
  const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(Size_.X) + static_cast<std::size_t>(x);
  return i < Cells_.size() ? Cells_[i] : kOutside;
}

uint8_t TMemoryScreen::CharAt(int x, int y) const { return CellAt(x, y).Ch; }
uint8_t TMemoryScreen::AttrAt(int x, int y) const { return CellAt(x, y).Attr; }

std::string TMemoryScreen::RowBytes(int y) const {
  std::string s;
  for (int x = 0; x < Size_.X; ++x) s.push_back(static_cast<char>(CharAt(x, y)));
  return s;
}

std::string TMemoryScreen::Text(int x, int y, int width) const {
  // Cells show the PC glyphs for bytes below 0x20 (arrows, the zoom icon), as the terminal does.
  std::string s;
  for (int i = 0; i < width; ++i) text::AppendGlyph(s, CharAt(x + i, y));
  return s;
}

std::string TMemoryScreen::RowText(int y) const { return Text(0, y, Size_.X); }

std::string TMemoryScreen::Dump() const {
  std::string s;
  for (int y = 0; y < Size_.Y; ++y) s += RowText(y) + "\n";
  return s;
}

void RunUntilIdle(TProgram& program, TMemoryScreen& screen) {
  while (!screen.QueueEmpty()) {
    TEvent e;
    program.GetEvent(e);
    if (e.What != evNothing) program.HandleEvent(e);
  }
  // Events the handlers queued themselves (PutEvent) are part of the same turn.
  for (int i = 0; i < 100; ++i) {
    TEvent e;
    program.GetEvent(e);
    if (e.What == evNothing) break;
    program.HandleEvent(e);
  }
  program.Idle();
  program.Present();
}

}  // namespace tv
