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

}  // namespace
}  // namespace tv
