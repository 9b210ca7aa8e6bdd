// The screen behind the framework: one interface, two backends. The terminal backend
// (tv/terminal/terminal_screen.h) drives a real terminal through ncursesw; the in-memory backend
// (tv/memory_screen/memory_screen.h) serves tests with injected events and cells to read back.
//
// The framework composes the whole frame itself (cells of cp866 byte + PC attribute) and
// hands it over with Present; a backend only shows it. Input comes back as raw key and
// mouse events: key codes already in PC form, mouse presses, releases and moves with the
// buttons held. Double clicks and auto-repeat are the framework's business.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/process/event_loop.h"
#include "tv/core/event.h"
#include "tv/core/geometry.h"

namespace tv {

struct TCell {
  uint8_t Ch = ' ';
  uint8_t Attr = 0x07;  // PC attribute: background in the high four bits, foreground low
  friend bool operator==(const TCell&, const TCell&) = default;
};

class TScreen {
 public:
  virtual ~TScreen() = default;

  // Current size in cells; changes only inside WaitInput (a resize of the terminal).
  virtual TPoint Size() const = 0;

  // Shows a whole frame: Size().X * Size().Y cells, row by row, and the text cursor.
  virtual void Present(const std::vector<TCell>& cells, TPoint cursor, bool cursorVisible) = 0;

  // Waits in the kernel for at most timeoutMs (0: do not wait, negative: no limit) for
  // terminal input, the wake descriptor, or the descriptors and deadlines of the event loop
  // (SetEventLoop), and appends what arrived to out (possibly nothing). Returns early when a
  // wake descriptor becomes readable, a handler of the loop ran (they run in here) or the size
  // changed.
  virtual void WaitInput(int timeoutMs, std::vector<TEvent>& out) = 0;

  // What the terminal holds by now, as WaitInput(0, out) takes it, but with the start of a
  // key sequence in it (a lone Esc) settled: the rest of the sequence, or its escape delay,
  // is waited for on the terminal alone, and the key it makes is appended too. Input that is
  // set aside at once (TProgram::HoldInput) is then whole: no view that comes up next gets a
  // key typed before it.
  virtual void TakeSettledInput(std::vector<TEvent>& out) { WaitInput(0, out); }

  // A further descriptor whose readability ends a wait (the serial line). -1 removes it.
  virtual void SetWakeFd(int fd) = 0;

  // Gives the terminal back (normal mode, cursor shown) for a child program, and takes it
  // again afterwards; the next Present redraws everything.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // The process's event loop, hosted by every wait; nullptr for none. Not owned.
  void SetEventLoop(platform::TEventLoop* loop) { Loop_ = loop; }
  platform::TEventLoop* EventLoop() const { return Loop_; }

  // The clock that input timing (double clicks, mouse auto-repeat) is measured on; the
  // in-memory screen replaces it so tests decide what counts as a double click.
  virtual uint64_t NowMs() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

 protected:
  platform::TEventLoop* Loop_ = nullptr;
};

}  // namespace tv
