// TProgram and TApplication: the root of the view tree, the event loop and the screen.
//
// The program owns the desktop, the menu bar and the status line, the process's event loop
// (platform/process/event_loop.h), and uses the screen backend through which it shows the composed
// frame once per turn of the event loop. GetEvent is the one source of events for every loop,
// modal ones included: it returns queued events first (PutEvent), then keyboard and mouse
// input, and calls Idle after every input event and whenever a wait ends without one (a wake
// descriptor, a handler of the event loop, a resize), so Idle runs inside dialogs, message
// boxes and menus too. It waits in the kernel, never spinning, and with no time-out at all
// unless a deadline exists: the escape delay of a key sequence, the next mouse auto-repeat, a
// timer of the event loop.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/process/event_loop.h"
#include "tv/core/group.h"
#include "tv/core/screen.h"
#include "tv/core/status_view.h"

namespace tv {

class TDesktop;

class TProgram : public TGroup {
 public:
  // The screen must outlive the program. Nothing is drawn until InitProgram.
  explicit TProgram(TScreen* screen);
  ~TProgram() override;

  // Builds the status line, menu bar and desktop through the virtual Init* hooks. Called
  // by the derived class's constructor, so that its overrides are the ones used.
  void InitProgram();

  void HandleEvent(TEvent& event) override;
  void GetEvent(TEvent& event) override;
  void PutEvent(const TEvent& event) override;
  TPalette GetPalette() const override;
  void Draw() override;

  virtual void Idle();
  // The default program has neither; applications override these with the controls'
  // TStatusLine and TMenuBar.
  virtual TStatusView* InitStatusLine(TRect r);
  virtual TView* InitMenuBar(TRect r);
  virtual TDesktop* InitDesktop(TRect r);
  virtual void OutOfMemory() {}

  // Runs the event loop until EndModal (cmQuit).
  void Run();
  // A view that could not be made (nullptr) or that is not Valid(cmValid) is refused: it is
  // destroyed and nullptr returned; otherwise p itself.
  TView* ValidView(TView* p);
  void SetScreen(TScreen* screen);
  TScreen* Screen() const { return Screen_; }

  // Draws whatever changed onto the screen backend now (also done before each wait).
  void Present();
  // The composed frame, for tests and backends: Size.X * Size.Y cells.
  const std::vector<TCell>& Frame() const { return Frame_; }

  // The process's one event loop, hosted by the screen's waits: whatever else the program
  // waits for (a signal pipe, sockets, timers) registers here. Lives as long as the program.
  platform::TEventLoop& EventLoop() { return Loop_; }

  // Sets aside the input that has come in and not been handled yet, with what the terminal
  // holds by now (a lone Esc among it too, once its escape delay has made it the Esc key:
  // TScreen::TakeSettledInput), until ReleaseInput puts it back in front of anything newer:
  // keys typed while the program could not listen then go where they were meant to, not to a
  // message box that appears in the meantime.
  void HoldInput();
  void ReleaseInput();

  // The smallest screen the views are laid out for. On a smaller one the views keep the
  // layout they had, the screen shows only SmallScreenNotice, centred, and keys and mouse
  // are set aside unread (no dialog, box or menu can be worked unseen), while queued
  // events and Idle go on; once the screen is large enough again, everything shows as it
  // stands. A view tree never laid out below this size comes back exactly as it was.
  TPoint MinScreenSize{0, 0};
  // The lines of that notice, cp866: the size the screen has and the size it needs.
  virtual std::vector<std::string> SmallScreenNotice(TPoint has) const;
  bool ScreenTooSmall() const { return ScreenTooSmall_; }

 protected:
  void WriteRootRow(int y, int x, int w, const TCell* cells) override;

 private:
  void CheckResize();
  void PresentSmallScreenNotice();
  bool NextRawEvent(TEvent& event);
  void CookMouse(TEvent& event);

  platform::TEventLoop Loop_;
  TScreen* Screen_ = nullptr;
  std::vector<TCell> Frame_;
  std::deque<TEvent> Pending_;
  std::vector<TEvent> Raw_;
  std::size_t RawNext_ = 0;
  std::vector<TEvent> Held_;
  // Double clicks and auto-repeat are made here from raw presses.
  uint64_t LastDownMs_ = 0;
  TPoint LastDownWhere_{-1, -1};
  uint8_t LastDownButtons_ = 0;
  uint8_t ButtonsHeld_ = 0;
  TPoint MouseWhere_;
  uint64_t NextAutoMs_ = 0;
  bool IdleDue_ = false;
  // What the screen shows already: nothing is handed over again while it is unchanged.
  bool FrameDirty_ = true;
  TPoint ShownCursor_{-1, -1};
  bool ShownCursorVisible_ = false;
  bool ScreenTooSmall_ = false;
  TPoint NoticeShownFor_{-1, -1};
};

class TApplication : public TProgram {
 public:
  explicit TApplication(TScreen* screen) : TProgram(screen) {}
  void HandleEvent(TEvent& event) override;
  // Leaves the screen, prints the shell message, runs the user's shell and comes back.
  virtual void DosShell();
  virtual void WriteShellMsg();
};

// The program's well-known views; nullptr until InitProgram made them.
extern TProgram* Application;
extern TDesktop* Desktop;
extern TView* MenuBar;
extern TStatusView* StatusLine;

// True when memory is short: a failed allocation since the last call, or less than the
// safety pool of the C library's arena. The transfer of marked numbers stops on it.
bool LowMemory();

}  // namespace tv
