// The in-memory screen: a TScreen of a fixed size for tests. Tests inject key, mouse and
// command events and read back what the program presented, as text and attributes.
//
// Timing is simulated: every injected event advances the clock by MsPerEvent, a second by
// default (so two injected presses make no double click unless the event says so), and every
// wait that finds the queue empty advances it by the wait's length. Between two injected
// events one wait comes back empty, so the program runs an idle pass between them, as it does
// between the keys of a real user; a look that does not wait (time-out 0) takes the next
// event all the same, as from a terminal that holds it. When the queue has run dry for many waits
// in a row the screen calls OnStarved; by default that throws TEventsExhausted, so a test that
// forgot to end a modal loop fails instead of hanging. Timers of the program's event loop run in
// real time: while one is armed, an empty wait sleeps until it is due and runs it, and does not
// count as dry. A lone Esc (InjectLoneEsc) is decided as a terminal's input decoder decides it,
// after the escape delay: a look that does not wait does not find it yet.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tv/core/screen.h"

namespace tv {

class TProgram;

struct TEventsExhausted : std::runtime_error {
  TEventsExhausted() : std::runtime_error("the injected events ran out inside an event loop") {}
};

class TMemoryScreen : public TScreen {
 public:
  TMemoryScreen(int cols, int rows);

  TPoint Size() const override { return Size_; }
  void Present(const std::vector<TCell>& cells, TPoint cursor, bool cursorVisible) override;
  void WaitInput(int timeoutMs, std::vector<TEvent>& out) override;
  void TakeSettledInput(std::vector<TEvent>& out) override;
  void SetWakeFd(int fd) override { WakeFd = fd; }
  void Suspend() override { ++Suspends; }
  void Resume() override { ++Resumes; }
  uint64_t NowMs() const override { return Clock_; }

  // --- injection ---
  void Inject(const TEvent& e) { Queue_.push_back({{e}}); }
  // Events that arrive together, in one read of the terminal (typed ahead or pasted).
  void InjectBurst(std::vector<TEvent> events) { Queue_.push_back({std::move(events)}); }
  // The Esc key as a terminal sends it: one byte that may begin a longer key sequence, so it
  // is the Esc key only once the escape delay (kEscDelayMs) has passed without more. A look
  // that does not wait (time-out 0) finds nothing yet; a wait, or TakeSettledInput, finds
  // the key.
  void InjectLoneEsc() { Queue_.push_back({{KeyEvent(kbEsc)}, true}); }
  static constexpr uint64_t kEscDelayMs = 25;
  void InjectKey(uint16_t keyCode, uint8_t shiftState = 0);
  // Types cp866 text, one key event per character.
  void InjectText(std::string_view cp866);
  void InjectMouse(uint16_t what, int x, int y, uint8_t buttons, bool dbl = false);
  // A press and a release of the given buttons at (x, y).
  void InjectClick(int x, int y, uint8_t buttons = 1, bool dbl = false);
  void InjectCommand(uint16_t command);
  bool QueueEmpty() const { return Queue_.empty(); }
  void Resize(int cols, int rows) { Size_ = {cols, rows}; }

  // --- reading back the last presented frame ---
  std::string RowText(int y) const;                  // UTF-8
  std::string Text(int x, int y, int width) const;   // UTF-8
  std::string RowBytes(int y) const;                 // cp866
  uint8_t CharAt(int x, int y) const;
  uint8_t AttrAt(int x, int y) const;
  const TCell& CellAt(int x, int y) const;
  TPoint CursorPos() const { return Cursor_; }
  bool CursorVisible() const { return CursorVisible_; }
  // Every row, one per line: handy in failure messages.
  std::string Dump() const;

  std::function<void()> OnStarved = [] { throw TEventsExhausted(); };
  int WakeFd = -1;
  int Suspends = 0;
  int Resumes = 0;
  int StarveLimit = 2000;
  // How far the clock moves on for each injected event.
  uint64_t MsPerEvent = 1000;

 private:
  TPoint Size_;
  std::vector<TCell> Cells_;
  TPoint Cursor_;
  bool CursorVisible_ = false;
  struct TArrival {
    std::vector<TEvent> Events;
    bool Undecided = false;  // a lone Esc within its escape delay
  };
  std::deque<TArrival> Queue_;
  bool IdleTurn_ = false;
  int EmptyWaits_ = 0;
  uint64_t Clock_ = 1'000'000;
};

// Runs the program's event handling until the injected events are used up (modal loops
// inside run as usual), then one idle pass, and presents the frame.
void RunUntilIdle(TProgram& program, TMemoryScreen& screen);

}  // namespace tv
