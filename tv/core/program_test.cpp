#include "tv/core/program.h"

#include <gtest/gtest.h>

#include "tv/memory_screen/memory_screen.h"

namespace tv {
namespace {

class TCountingApp : public TProgram {
 public:
  using TProgram::TProgram;
  void Idle() override {
    TProgram::Idle();
    ++IdlePasses;
    if (EndAfterIdle && IdlePasses >= EndAfterIdle) {
      if (Current && Current->GetState(sfModal)) Current->EndModal(cmOK);
    }
  }
  int IdlePasses = 0;
  int EndAfterIdle = 0;
};

class TKeyCatcher : public TGroup {
 public:
  TKeyCatcher() : TGroup(TRect(0, 0, 10, 3)) {}
  void HandleEvent(TEvent& e) override {
    TGroup::HandleEvent(e);
    if (e.What == evKeyDown) {
      Keys.push_back(e.KeyCode);
      if (e.KeyCode == kbEnter) EndModal(cmOK);
      ClearEvent(e);
    }
    if (e.What == evCommand && e.Command >= 200) {
      Commands.push_back(e.Command);
      ClearEvent(e);
    }
  }
  std::vector<uint16_t> Keys;
  std::vector<uint16_t> Commands;
};

TEST(ProgramTest, ModalLoopRunsIdleWhileItWaits) {
  TMemoryScreen screen(40, 10);
  TCountingApp app(&screen);
  app.EndAfterIdle = 5;
  TKeyCatcher dialog;
  EXPECT_EQ(app.ExecView(&dialog), cmOK);
  EXPECT_EQ(app.IdlePasses, 5);
  EXPECT_EQ(dialog.Owner, nullptr);
}

TEST(ProgramTest, IdlePassRunsBetweenInjectedKeys) {
  TMemoryScreen screen(40, 10);
  TCountingApp app(&screen);
  TKeyCatcher dialog;
  screen.InjectKey(kbF1);
  screen.InjectKey(kbF2);
  screen.InjectKey(kbEnter);
  EXPECT_EQ(app.ExecView(&dialog), cmOK);
  EXPECT_EQ(dialog.Keys, (std::vector<uint16_t>{kbF1, kbF2, kbEnter}));
  EXPECT_GE(app.IdlePasses, 2);
}

TEST(ProgramTest, IdlePassRunsBetweenKeysThatArriveTogether) {
  TMemoryScreen screen(40, 10);
  TCountingApp app(&screen);
  struct TIdleRecorder : TKeyCatcher {
    explicit TIdleRecorder(const TCountingApp& a) : App(a) {}
    void HandleEvent(TEvent& e) override {
      if (e.What == evKeyDown) PassesSeen.push_back(App.IdlePasses);
      TKeyCatcher::HandleEvent(e);
    }
    const TCountingApp& App;
    std::vector<int> PassesSeen;
  } dialog(app);
  screen.InjectBurst({KeyEvent(kbF1), KeyEvent(kbF2), KeyEvent(kbEnter)});
  EXPECT_EQ(app.ExecView(&dialog), cmOK);
  ASSERT_EQ(dialog.PassesSeen.size(), 3u);
  EXPECT_LT(dialog.PassesSeen[0], dialog.PassesSeen[1]);
  EXPECT_LT(dialog.PassesSeen[1], dialog.PassesSeen[2]);
}

TEST(ProgramTest, QueuedEventComesBeforeInput) {
  TMemoryScreen screen(40, 10);
  TProgram app(&screen);
  TKeyCatcher dialog;
  screen.InjectKey(kbEnter);
  app.PutEvent(CommandEvent(201));
  app.PutEvent(CommandEvent(202));
  app.ExecView(&dialog);
  EXPECT_EQ(dialog.Commands, (std::vector<uint16_t>{201, 202}));
}

TEST(ProgramTest, QuitEndsRun) {
  TMemoryScreen screen(40, 10);
  TProgram app(&screen);
  screen.InjectCommand(cmQuit);
  app.Run();
  SUCCEED();
}

TEST(ProgramTest, StarvedLoopFailsInsteadOfHanging) {
  TMemoryScreen screen(40, 10);
  screen.StarveLimit = 10;
  TProgram app(&screen);
  TKeyCatcher dialog;
  EXPECT_THROW(app.ExecView(&dialog), TEventsExhausted);
}

TEST(CommandSetTest, ChangesAreAnnouncedOnceAtTheNextIdlePass) {
  TMemoryScreen screen(40, 10);
  TProgram app(&screen);
  struct TListener : TView {
    TListener() : TView(TRect(0, 0, 1, 1)) { EventMask |= evBroadcast; }
    void HandleEvent(TEvent& e) override {
      if (e.What == evBroadcast && e.Command == cmCommandSetChanged) ++Heard;
    }
    int Heard = 0;
  };
  auto* listener = new TListener;
  app.Insert(listener);
  app.Idle();
  const int before = listener->Heard;
  TView::DisableCommand(150);
  EXPECT_FALSE(TView::CommandEnabled(150));
  TView::DisableCommand(150);
  app.Idle();
  app.Idle();
  EXPECT_EQ(listener->Heard, before + 1);
  TView::EnableCommand(150);
  EXPECT_TRUE(TView::CommandEnabled(150));
  EXPECT_TRUE(TView::CommandEnabled(1000));  // above 255: always enabled
  app.Idle();
  EXPECT_EQ(listener->Heard, before + 2);
}

TEST(CommandSetTest, WindowCommandsStartDisabled) {
  const TCommandSet initial = TView::InitialCommandSet();
  for (uint16_t c : {cmClose, cmZoom, cmResize, cmNext, cmPrev}) EXPECT_FALSE(initial.Has(c)) << c;
  EXPECT_TRUE(initial.Has(cmQuit));
  EXPECT_TRUE(initial.Has(cmOK));
}

std::vector<bool> PressesDoubled(TProgram& app, std::size_t presses) {
  std::vector<bool> doubles;
  for (int i = 0; i < 50 && doubles.size() < presses; ++i) {
    TEvent e;
    app.GetEvent(e);
    if (e.What == evMouseDown) doubles.push_back(e.Double);
  }
  return doubles;
}

TEST(ProgramTest, DoubleClickIsMadeFromTwoQuickPressesAtOnePlace) {
  TMemoryScreen screen(40, 10);
  screen.MsPerEvent = 100;
  TProgram app(&screen);
  for (int i = 0; i < 3; ++i) screen.InjectClick(3, 3);
  screen.InjectClick(4, 3);  // elsewhere: a new click
  // The third press starts over instead of making a second double click.
  EXPECT_EQ(PressesDoubled(app, 4), (std::vector<bool>{false, true, false, false}));
}

TEST(ProgramTest, SlowPressesAreSingleClicks) {
  TMemoryScreen screen(40, 10);
  screen.MsPerEvent = 600;
  TProgram app(&screen);
  screen.InjectClick(3, 3);
  screen.InjectClick(3, 3);
  EXPECT_EQ(PressesDoubled(app, 2), (std::vector<bool>{false, false}));
}

// A screen that writes down how long each wait may last and hands out what a test queued.
class TWaitLog : public TScreen {
 public:
  TPoint Size() const override { return {40, 10}; }
  void Present(const std::vector<TCell>&, TPoint, bool) override {}
  void WaitInput(int timeoutMs, std::vector<TEvent>& out) override {
    Timeouts.push_back(timeoutMs);
    if (!Next.empty()) {
      out.insert(out.end(), Next.front().begin(), Next.front().end());
      Next.erase(Next.begin());
    }
  }
  void SetWakeFd(int) override {}
  void Suspend() override {}
  void Resume() override {}
  uint64_t NowMs() const override { return Now; }
  std::vector<int> Timeouts;
  std::vector<std::vector<TEvent>> Next;
  uint64_t Now = 10'000;
};

TEST(ProgramTest, WaitsWithNoTimeOutUnlessAMouseButtonIsHeld) {
  TWaitLog screen;
  TProgram app(&screen);
  EXPECT_EQ(screen.EventLoop(), &app.EventLoop());
  TEvent e;
  app.GetEvent(e);
  EXPECT_EQ(e.What, evNothing);
  ASSERT_EQ(screen.Timeouts, std::vector<int>{-1});

  // Held: asleep until the auto-repeat is due, 400 ms after the press.
  screen.Next.push_back({MouseEvent(evMouseDown, TPoint{3, 3}, mbLeftButton)});
  app.GetEvent(e);
  EXPECT_EQ(e.What, evMouseDown);
  app.GetEvent(e);  // the idle pass after it
  screen.Now += 100;
  screen.Timeouts.clear();
  app.GetEvent(e);
  EXPECT_EQ(screen.Timeouts, std::vector<int>{300});
}

TEST(ProgramTest, ChangedCommandsAreAnnouncedByAPassThatComesAtOnce) {
  // An idle pass that changes the commands (as the application's does) is followed by the one
  // that announces them at once, not by whatever wakes the program next.
  class TChangingApp : public TProgram {
   public:
    using TProgram::TProgram;
    void Idle() override {
      TProgram::Idle();
      if (++Passes == 2) TView::DisableCommand(150);
    }
    int Passes = 0;
  };
  TWaitLog screen;
  TChangingApp app(&screen);
  TEvent e;
  app.GetEvent(e);
  app.GetEvent(e);  // the pass that changes them
  ASSERT_EQ(screen.Timeouts.size(), 2u);
  ASSERT_TRUE(TView::CommandSetChanged);
  app.GetEvent(e);
  EXPECT_EQ(app.Passes, 3);
  EXPECT_EQ(screen.Timeouts.size(), 2u);
  EXPECT_FALSE(TView::CommandSetChanged);
  TView::EnableCommand(150);
  TView::CommandSetChanged = false;
}

TEST(ProgramTest, HeldInputWaitsForItsReleaseBehindWhatCameMeanwhile) {
  TWaitLog screen;
  TProgram app(&screen);
  screen.Next.push_back({KeyEvent(kbF1), KeyEvent(kbF2)});
  screen.Next.push_back({KeyEvent(kbF3)});
  TEvent e;
  app.GetEvent(e);
  ASSERT_EQ(e.KeyCode, kbF1);
  // F2 has come, F3 is in the terminal: both are set aside; only F5 reaches the box.
  app.HoldInput();
  screen.Next.push_back({KeyEvent(kbF5)});
  std::vector<uint16_t> keys;
  auto next = [&] {
    for (int i = 0; i < 4; ++i) {
      app.GetEvent(e);
      if (e.What == evKeyDown) return keys.push_back(e.KeyCode);
    }
  };
  next();
  app.ReleaseInput();
  next();
  next();
  EXPECT_EQ(keys, (std::vector<uint16_t>{kbF5, kbF2, kbF3}));
}

// A lone Esc still within its escape delay when the input is set aside is decided there and
// set aside with the rest, not left for the view that comes up next; a look that does not
// wait leaves it where it is.
TEST(ProgramTest, HeldInputTakesALoneEscOnceItIsTheEscKey) {
  TMemoryScreen screen(80, 25);
  TProgram app(&screen);
  screen.InjectLoneEsc();
  std::vector<TEvent> looked;
  screen.WaitInput(0, looked);
  EXPECT_TRUE(looked.empty());
  EXPECT_FALSE(screen.QueueEmpty());
  app.HoldInput();
  EXPECT_TRUE(screen.QueueEmpty());
  screen.InjectKey(kbEnter);
  std::vector<uint16_t> keys;
  auto next = [&] {
    for (int i = 0; i < 4; ++i) {
      TEvent e;
      app.GetEvent(e);
      if (e.What == evKeyDown) return keys.push_back(e.KeyCode);
    }
  };
  next();
  app.ReleaseInput();
  next();
  EXPECT_EQ(keys, (std::vector<uint16_t>{kbEnter, kbEsc}));
}

}  // namespace
}  // namespace tv
