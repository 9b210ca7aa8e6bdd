#include "tv/controls/status_line.h"

#include <gtest/gtest.h>

#include "tv/controls/testing_menu_app.h"

namespace tv {
namespace {

using namespace tv::testing;

class StatusLineTest : public ::testing::Test {
 protected:
  void Run() { RunUntilIdle(app, screen); }
  std::string StatusRow() { return screen.RowText(24); }

  TMemoryScreen screen{80, 25};
  TMenuApp app{&screen, /*withMenu=*/false};
};

TEST_F(StatusLineTest, ShowsKeysWithHighlightedKeyText) {
  Run();
  EXPECT_EQ(screen.Text(0, 24, 22), " F1 Помощь  F10 Меню  ");
  EXPECT_EQ(screen.AttrAt(0, 24), AppAttr(2));
  EXPECT_EQ(screen.AttrAt(1, 24), AppAttr(4));   // F
  EXPECT_EQ(screen.AttrAt(2, 24), AppAttr(4));   // 1
  EXPECT_EQ(screen.AttrAt(4, 24), AppAttr(2));   // П
  EXPECT_EQ(screen.AttrAt(14, 24), AppAttr(4));  // 0 of F10
  EXPECT_EQ(screen.AttrAt(79, 24), AppAttr(2));
}

TEST_F(StatusLineTest, HintOfTheFocusedViewAfterASeparator) {
  struct TCase {
    uint16_t HelpCtx;
    const char* Hint;
  };
  const TCase cases[] = {
      {hcAboutTest, "Немного об авторе."},
      {hcSettingsTest, "Сконфигурировать систему."},
      {hcFocusTest, ""},  // a context without a hint
      {hcNoContext, ""},
  };
  for (const TCase& c : cases) {
    app.Focus->HelpCtx = c.HelpCtx;
    Run();
    EXPECT_EQ(HintShown(screen), c.Hint) << c.HelpCtx;
    if (*c.Hint) {
      EXPECT_EQ(screen.Text(0, 24, 23), " F1 Помощь  F10 Меню │ ") << c.HelpCtx;
    } else {
      EXPECT_EQ(StatusRow().find("│"), std::string::npos) << StatusRow();
      EXPECT_EQ(StatusRow(), std::string(" F1 Помощь  F10 Меню ") + std::string(59, ' '));
    }
  }
}

TEST_F(StatusLineTest, KeyBecomesTheCommandOnlyWhileEnabled) {
  screen.InjectKey(kbF1);
  Run();
  EXPECT_EQ(app.Commands, std::vector<uint16_t>{cmHelp});
  EXPECT_TRUE(app.Focus->Keys.empty());

  app.Commands.clear();
  app.DisableCommand(cmHelp);
  screen.InjectKey(kbF1);
  Run();
  EXPECT_TRUE(app.Commands.empty());
  EXPECT_EQ(app.Focus->Keys, std::vector<uint16_t>{kbF1});
  // ... and the disabled key is drawn dimmed.
  EXPECT_EQ(screen.AttrAt(1, 24), AppAttr(3));
  EXPECT_EQ(screen.AttrAt(4, 24), AppAttr(3));
}

TEST_F(StatusLineTest, StatusKeyWorksInsideModalLoops) {
  // The program's GetEvent converts it, whoever fetches the event.
  TEvent e;
  screen.InjectKey(kbF10);
  app.GetEvent(e);
  while (e.What == evNothing) app.GetEvent(e);
  EXPECT_EQ(e.What, evCommand);
  EXPECT_EQ(e.Command, cmMenu);
}

TEST_F(StatusLineTest, ClickOnAnItemGivesItsCommand) {
  struct TCase {
    int PressX, ReleaseX, ReleaseY;
    std::vector<uint16_t> Commands;
  };
  const TCase cases[] = {
      {2, 2, 24, {cmHelp}},
      {15, 15, 24, {cmMenu}},
      {0, 10, 24, {cmHelp}},     // anywhere in " F1 Помощь "
      {2, 15, 24, {cmMenu}},     // the release decides
      {2, 2, 12, {}},            // released off the status line
      {40, 40, 24, {}},          // no item there
  };
  for (const TCase& c : cases) {
    TMemoryScreen s(80, 25);
    TMenuApp a(&s, false);
    s.InjectMouse(evMouseDown, c.PressX, 24, mbLeftButton);
    s.InjectMouse(evMouseUp, c.ReleaseX, c.ReleaseY, 0);
    RunUntilIdle(a, s);
    EXPECT_EQ(a.Commands, c.Commands) << c.PressX << " " << c.ReleaseX;
    EXPECT_EQ(Highlighted(s), "");
  }
}

TEST_F(StatusLineTest, PressedItemIsHighlightedWhileTheButtonIsHeld) {
  const TLook look = LookWhileWaiting(
      app, screen,
      [&] {
        screen.InjectMouse(evMouseDown, 2, 24, mbLeftButton);
        screen.InjectMouse(evMouseMove, 15, 24, mbLeftButton);
      },
      [&] { screen.InjectMouse(evMouseUp, 40, 24, 0); });
  ASSERT_TRUE(look.Taken);
  EXPECT_EQ(look.Highlight, "F10 Меню");
  EXPECT_TRUE(app.Commands.empty());
}

TEST(StatusDefTest, DefinitionIsChosenByTheHelpContextRange) {
  TMemoryScreen screen(80, 25);
  TMenuApp app(&screen, false,
               NewStatusDef(0, 9, NewStatusKey("~F2~ Low", kbF2, 201),
               NewStatusDef(10, 0xFFFF, NewStatusKey("~F3~ High", kbF3, 202))));
  app.Focus->HelpCtx = 5;
  screen.InjectKey(kbF3);
  screen.InjectKey(kbF2);
  RunUntilIdle(app, screen);
  EXPECT_EQ(screen.Text(0, 24, 9), " F2 Low  ");
  EXPECT_EQ(app.Commands, std::vector<uint16_t>{201});
  EXPECT_EQ(app.Focus->Keys, std::vector<uint16_t>{kbF3});

  app.Focus->HelpCtx = hcAboutTest;
  screen.InjectKey(kbF2);
  screen.InjectKey(kbF3);
  RunUntilIdle(app, screen);
  EXPECT_EQ(screen.Text(0, 24, 8), " F3 High");
  EXPECT_EQ(HintShown(screen), "Немного об авторе.");
  EXPECT_EQ(app.Commands, (std::vector<uint16_t>{201, 202}));
  EXPECT_EQ(app.Focus->Keys, (std::vector<uint16_t>{kbF3, kbF2}));
}

TEST_F(StatusLineTest, UpdateRedrawsOnlyWhenTheHelpContextChanged) {
  app.Idle();
  const int before = app.Line->HintCalls;
  app.Idle();
  app.Idle();
  EXPECT_EQ(app.Line->HintCalls, before);
  app.Focus->HelpCtx = hcAboutTest;
  app.Idle();
  EXPECT_EQ(app.Line->HintCalls, before + 1);
  EXPECT_EQ(HintShown(screen), "");  // not presented yet
  app.Present();
  EXPECT_EQ(HintShown(screen), "Немного об авторе.");
}

}  // namespace
}  // namespace tv
