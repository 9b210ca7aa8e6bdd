// TProgram and TApplication: the root of the view tree, the event loop and the screen.
//
// The program owns the desktop, the menu bar and the status line, and the screen backend
// through which it shows the composed frame once per turn of the event loop. GetEvent is
// the one source of events for every loop, modal ones included: it returns queued events
// first (PutEvent), then keyboard and mouse input, and when nothing arrives within a few
// milliseconds it calls Idle, so Idle runs inside dialogs, message boxes and menus too. It
// waits in the kernel, never spinning.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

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
  // Puts an event back so that the next GetEvent returns it before anything queued.
  void UngetEvent(const TEvent& event);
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
  // How long GetEvent waits for input before it runs Idle again; after every input event it
  // runs Idle at once, so command states and hints follow each key before the next one.
  int IdleWaitMs = 50;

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

  TScreen* Screen_ = nullptr;
  std::vector<TCell> Frame_;
  std::deque<TEvent> Pending_;
  std::vector<TEvent> Raw_;
  std::size_t RawNext_ = 0;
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
