// The screen on the controlling terminal, through ncursesw.
//
// Output: each cp866 cell is shown as its Unicode glyph in the locale's charset (UTF-8, or
// an 8-bit charset such as KOI8-R through the C library); a box-drawing glyph the charset
// lacks becomes the terminal's line-drawing character, anything else it lacks becomes
// '?'. PC attributes become the terminal's 16 colours, or 8 colours with bold for the
// bright foregrounds. Present writes only the cells that changed since the last frame.
//
// Input is read by the screen itself and decoded by TTerminalInput (curses only draws):
// keys, Alt prefixes, xterm mouse button-event tracking. WaitInput sleeps in poll() on the
// terminal, the wake descriptor, a pipe written by the SIGWINCH handler and the descriptors
// of the event loop it hosts, for as long as the caller allows, the escape delay of a
// pending key sequence and the loop's next deadline; then it runs the loop's handlers.
//
// The terminal is always given back: the screen registers a restorer with
// platform::SetTerminalRestorer and guards the process (platform/process/process_end.h), whose
// handlers for the crash signals, and for SIGTERM, SIGHUP and SIGINT unless the program
// catches them, restore it and then let the signal take its default course. A terminal that
// goes away (end of file or an error on reading it) is told as platform::RequestEnd(SIGHUP).
// Only one screen exists at a time.
#pragma once

#include <memory>
#include <vector>

#include "tv/core/screen.h"

namespace tv {

class TTerminalScreen : public TScreen {
 public:
  // Takes over the terminal on standard input and output. Throws std::runtime_error when
  // they are not a terminal or the terminal type is unknown.
  TTerminalScreen();
  ~TTerminalScreen() override;
  TTerminalScreen(const TTerminalScreen&) = delete;
  TTerminalScreen& operator=(const TTerminalScreen&) = delete;

  TPoint Size() const override;
  void Present(const std::vector<TCell>& cells, TPoint cursor, bool cursorVisible) override;
  // A negative timeout waits until something arrives.
  void WaitInput(int timeoutMs, std::vector<TEvent>& out) override;
  void TakeSettledInput(std::vector<TEvent>& out) override;
  void SetWakeFd(int fd) override;
  void Suspend() override;
  void Resume() override;

  // Colours in use: 16, 8, or 0 for a monochrome terminal.
  int Colors() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

}  // namespace tv
