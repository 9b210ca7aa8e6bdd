#include "tv/controls/button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tv/controls/testing_dialogs.h"

namespace tv {
namespace {

using testing::PaletteAttr;
using testing::TDialogFixture;

enum : uint16_t { cmTestAction = 200, cmTestBroadcast = 201 };

// A dialog that records the commands reaching it, with a default OK button, a plain
// "~A~ction" button and an input line inserted last (so focused).
struct ButtonTest : ::testing::Test, TDialogFixture {
  class TRecordingDialog : public TDialog {
   public:
    using TDialog::TDialog;
    void HandleEvent(TEvent& e) override {
      if (e.What == evCommand || (e.What == evBroadcast && e.Command == cmTestBroadcast))
        Commands.push_back(e.Command);
      TDialog::HandleEvent(e);
    }
    std::vector<uint16_t> Commands;
  };

  ButtonTest() {
    Dialog = new TRecordingDialog(TRect(5, 2, 45, 12), "T");
    Ok = new TButton(TRect(2, 5, 12, 7), "~O~K", cmOK, bfDefault);
    Action = new TButton(TRect(14, 5, 26, 7), "~A~ction", cmTestAction, bfNormal);
    Line = new TInputLine(TRect(2, 2, 20, 3), 10);
    Dialog->Insert(Ok);
    Dialog->Insert(Action);
    Dialog->Insert(Line);
    Show(Dialog);
  }
  int Presses(uint16_t command) const {
    return static_cast<int>(std::count(Dialog->Commands.begin(), Dialog->Commands.end(), command));
  }

  TRecordingDialog* Dialog;
  TButton* Ok;
  TButton* Action;
  TInputLine* Line;
};

TEST_F(ButtonTest, HasAFaceAndAShadow) {
  EXPECT_EQ(Row(Ok, 0), "   OK    ▄");
  EXPECT_EQ(Row(Ok, 1), " ▀▀▀▀▀▀▀▀▀");
  EXPECT_EQ(Row(Action, 0), "  Action   ▄");
  EXPECT_EQ(Attr(Ok, 0, 0), PaletteAttr(42));      // default
  EXPECT_EQ(Attr(Ok, 3, 0), PaletteAttr(45));      // the highlighted letter
  EXPECT_EQ(Attr(Action, 0, 0), PaletteAttr(41));  // normal
  EXPECT_EQ(Attr(Ok, 9, 0), PaletteAttr(46));      // shadow
  EXPECT_EQ(Attr(Ok, 0, 1), PaletteAttr(46));
}

TEST_F(ButtonTest, AFocusedButtonTakesTheDefaultRoleWhileItHasTheFocus) {
  Action->Select();
  Pump();
  EXPECT_TRUE(Action->IsDefault());
  EXPECT_FALSE(Ok->IsDefault());
  EXPECT_EQ(Attr(Action, 0, 0), PaletteAttr(43));  // selected
  EXPECT_EQ(Attr(Ok, 0, 0), PaletteAttr(41));      // no longer shown as the default
  Screen.InjectKey(kbEnter);
  Pump();
  EXPECT_EQ(Presses(cmTestAction), 1);
  EXPECT_EQ(Presses(cmOK), 0);

  Line->Select();
  Pump();
  EXPECT_TRUE(Ok->IsDefault());
  EXPECT_FALSE(Action->IsDefault());
  Screen.InjectKey(kbEnter);
  Pump();
  EXPECT_EQ(Presses(cmOK), 1);
}

struct PressCase {
  const char* Name;
  bool FocusAction;  // otherwise the input line has the focus
  TEvent Key;
  int Presses;
};

class PressingByKey : public ButtonTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressingByKey, FollowsTheLetterRules) {
  if (GetParam().FocusAction) Ok->Select();
  Screen.Inject(GetParam().Key);
  Pump();
  EXPECT_EQ(Presses(cmTestAction), GetParam().Presses);
}

TEvent Char(char c) {
  return KeyEvent(static_cast<uint16_t>(ScanCodeOf(static_cast<uint8_t>(c)) << 8 | c));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PressingByKey,
    ::testing::Values(PressCase{"AltLetterFromTheLine", false, KeyEvent(kbAltA), 1},
                      PressCase{"PlainLetterIsTypedIntoTheLine", false, Char('a'), 0},
                      PressCase{"PlainLetterWhileAButtonHasTheFocus", true, Char('a'), 1},
                      PressCase{"CapitalLetterToo", true, Char('A'), 1},
                      PressCase{"OtherLetter", true, Char('b'), 0},
                      PressCase{"SpaceOnlyPressesTheFocusedButton", true, KeyEvent(kbSpace), 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ButtonTest, SpacePressesTheFocusedButton) {
  Action->Select();
  Screen.InjectKey(kbSpace);
  Pump();
  EXPECT_EQ(Presses(cmTestAction), 1);
}

TEST_F(ButtonTest, AClickPressesOnlyWhenReleasedInside) {
  const TPoint p = At(Action, 3, 0);
  Screen.InjectMouse(evMouseDown, p.X, p.Y, mbLeftButton);
  Screen.InjectMouse(evMouseMove, p.X, p.Y + 4, mbLeftButton);
  Screen.InjectMouse(evMouseUp, p.X, p.Y + 4, 0);
  Pump();
  EXPECT_EQ(Presses(cmTestAction), 0);
  Click(Action, 3, 0);
  Pump();
  EXPECT_EQ(Presses(cmTestAction), 1);
}

TEST_F(ButtonTest, HeldDownTheFaceMovesRightAndTheShadowGoes) {
  std::string held;
  const TPoint p = At(Action, 3, 0);
  Screen.InjectMouse(evMouseDown, p.X, p.Y, mbLeftButton);
  Screen.InjectMouse(evMouseMove, p.X + 1, p.Y, mbLeftButton);
  testing::TLookAtScreen look(Screen, [&] {
    held = Row(Action, 0) + "|" + Row(Action, 1);
    Screen.InjectMouse(evMouseUp, p.X + 1, p.Y, 0);
  });
  Pump();
  EXPECT_EQ(held, "   Action   |            ");
  EXPECT_EQ(Row(Action, 0), "  Action   ▄");
}

TEST_F(ButtonTest, ADisabledCommandDimsTheButtonUntilItIsEnabledAgain) {
  TView::DisableCommand(cmTestAction);
  Pump();  // the idle pass broadcasts cmCommandSetChanged
  EXPECT_TRUE(Action->GetState(sfDisabled));
  EXPECT_EQ(Attr(Action, 0, 0), PaletteAttr(44));
  EXPECT_EQ(Attr(Action, 2, 0), PaletteAttr(44));  // the letter is dimmed too
  Screen.InjectKey(kbAltA);
  Click(Action, 3, 0);
  Pump();
  EXPECT_EQ(Presses(cmTestAction), 0);

  TView::EnableCommand(cmTestAction);
  Pump();
  EXPECT_FALSE(Action->GetState(sfDisabled));
  EXPECT_EQ(Attr(Action, 0, 0), PaletteAttr(41));
  Screen.InjectKey(kbAltA);
  Pump();
  EXPECT_EQ(Presses(cmTestAction), 1);
}

TEST_F(ButtonTest, ABroadcastButtonTellsItsOwnerAtOnce) {
  auto* b = new TButton(TRect(28, 5, 38, 7), "~B~cast", cmTestBroadcast, bfBroadcast);
  Dialog->Insert(b);
  Line->Select();
  Screen.InjectKey(kbAltB);
  Pump();
  EXPECT_EQ(Presses(cmTestBroadcast), 1);
}

TEST_F(ButtonTest, LeftJustifiedTitleStartsAfterOneBlank) {
  auto* b = new TButton(TRect(28, 5, 38, 7), "Go", cmTestAction, bfLeftJust);
  Dialog->Insert(b);
  Pump();
  EXPECT_EQ(Row(b, 0), " Go      ▄");
}

}  // namespace
}  // namespace tv
