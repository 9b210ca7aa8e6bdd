#include "vocabulary/right_click_dialog.h"

#include <gtest/gtest.h>

#include "tv/controls/button.h"
#include "tv/controls/input_line.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

// The dialog covers desktop (10, 5)-(50, 15), screen rows 6 to 15, with an input line on
// screen row 8 and an OK button on screen rows 12 and 13.
struct RightClickDialogTest : ::testing::Test {
  tv::TMemoryScreen Screen{80, 25};
  tv::TProgram App{&Screen};
  tv::TCommandSet SavedCommands;

  RightClickDialogTest() {
    tv::TView::GetCommands(SavedCommands);
    App.InitProgram();
  }
  ~RightClickDialogTest() override { tv::TView::SetCommands(SavedCommands); }

  uint16_t Run() {
    auto* dialog = new TRightClickDialog(tv::TRect(10, 5, 50, 15), "Box");
    dialog->Insert(new tv::TInputLine(tv::TRect(3, 2, 20, 3), 10));
    dialog->Insert(new tv::TButton(tv::TRect(5, 6, 15, 8), "~O~K", tv::cmOK, tv::bfDefault));
    const uint16_t result = tv::Desktop->ExecView(dialog);
    delete dialog;
    return result;
  }
};

struct PressCase {
  const char* Where;
  int X, Y;
  uint8_t Buttons;
  bool Cancels;
};

class RightClickDialogPress : public RightClickDialogTest,
                              public ::testing::WithParamInterface<PressCase> {};

TEST_P(RightClickDialogPress, EndsTheDialogOnlyOnAnUntakenRightPress) {
  const PressCase& c = GetParam();
  Screen.InjectClick(c.X, c.Y, c.Buttons);
  // Still open after the press: the OK button ends it.
  Screen.InjectClick(18, 12, tv::mbLeftButton);
  EXPECT_EQ(Run(), c.Cancels ? tv::cmCancel : tv::cmOK);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, RightClickDialogPress,
    ::testing::Values(PressCase{"RightOnTheBackground", 40, 10, tv::mbRightButton, true},
                      PressCase{"RightOnTheTitleRow", 30, 6, tv::mbRightButton, true},
                      PressCase{"RightOnTheLeftEdge", 10, 10, tv::mbRightButton, true},
                      PressCase{"RightOutside", 70, 20, tv::mbRightButton, true},
                      PressCase{"BothButtons", 40, 10, tv::mbLeftButton | tv::mbRightButton, false},
                      PressCase{"LeftOnTheBackground", 40, 10, tv::mbLeftButton, false},
                      PressCase{"RightOnTheInputLine", 15, 8, tv::mbRightButton, false}),
    [](const auto& info) { return std::string(info.param.Where); });

TEST_F(RightClickDialogTest, EscStillCancelsAsInEveryDialog) {
  Screen.InjectKey(tv::kbEsc);
  EXPECT_EQ(Run(), tv::cmCancel);
}

}  // namespace
}  // namespace kalmir
