#include "tv/core/scroll_bar.h"

#include <gtest/gtest.h>

#include <climits>

#include "tv/core/testing_windows.h"

namespace tv {
namespace {

struct ParamsCase {
  int Value, Min, Max;
  int WantValue, WantMax;
};

class ScrollBarParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ScrollBarParams, ValueIsKeptInRange) {
  const ParamsCase& c = GetParam();
  TScrollBar bar(TRect(0, 0, 1, 10));
  bar.SetParams(c.Value, c.Min, c.Max, 5, 1);
  EXPECT_EQ(bar.Value, c.WantValue);
  EXPECT_EQ(bar.Max, c.WantMax);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarParams,
                         ::testing::Values(ParamsCase{20, 0, 10, 10, 10},  // beyond Max
                                           ParamsCase{-3, 0, 10, 0, 10},   // below Min
                                           ParamsCase{5, 3, 1, 3, 3},      // Max < Min
                                           ParamsCase{7, 0, 10, 7, 10}));

struct KeyCase {
  const char* Name;
  bool Vertical;
  uint16_t Key;
  int Start;
  int Want;
  bool Consumed;
};

class ScrollBarKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ScrollBarKeys, StepsByTheKey) {
  const KeyCase& c = GetParam();
  TScrollBar bar(c.Vertical ? TRect(0, 0, 1, 10) : TRect(0, 0, 10, 1));
  bar.SetParams(c.Start, 0, 10, 4, 1);
  TEvent e = KeyEvent(c.Key);
  bar.HandleEvent(e);
  EXPECT_EQ(bar.Value, c.Want);
  EXPECT_EQ(e.What == evNothing, c.Consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBarKeys,
    ::testing::Values(
        KeyCase{"Up", true, kbUp, 5, 4, true}, KeyCase{"Down", true, kbDown, 5, 6, true},
        KeyCase{"PgUp", true, kbPgUp, 5, 1, true}, KeyCase{"PgDn", true, kbPgDn, 5, 9, true},
        KeyCase{"CtrlPgUp", true, kbCtrlPgUp, 5, 0, true},
        KeyCase{"CtrlPgDn", true, kbCtrlPgDn, 5, 10, true},
        KeyCase{"UpAtMinStaysAndIsConsumed", true, kbUp, 0, 0, true},
        KeyCase{"PgDnNearMaxClamps", true, kbPgDn, 8, 10, true},
        KeyCase{"VerticalLeavesLeft", true, kbLeft, 5, 5, false},
        KeyCase{"Left", false, kbLeft, 5, 4, true}, KeyCase{"Right", false, kbRight, 5, 6, true},
        KeyCase{"CtrlLeft", false, kbCtrlLeft, 5, 1, true},
        KeyCase{"CtrlRight", false, kbCtrlRight, 5, 9, true},
        KeyCase{"Home", false, kbHome, 5, 0, true}, KeyCase{"End", false, kbEnd, 5, 10, true},
        KeyCase{"HorizontalLeavesDown", false, kbDown, 5, 5, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Steps near either end of int stop there instead of wrapping around.
TEST(ScrollBar, StepsAtTheEndsOfIntStopThere) {
  TScrollBar bar(TRect(0, 0, 1, 10));
  bar.SetParams(INT_MAX - 1, INT_MIN, INT_MAX, INT_MAX, 1);
  TEvent down = KeyEvent(kbPgDn);
  bar.HandleEvent(down);
  EXPECT_EQ(bar.Value, INT_MAX);
  bar.SetValue(INT_MIN + 1);
  TEvent up = KeyEvent(kbPgUp);
  bar.HandleEvent(up);
  EXPECT_EQ(bar.Value, INT_MIN);
}

TEST(ScrollBar, HiddenBarLeavesTheKeys) {
  TScrollBar bar(TRect(0, 0, 1, 10));
  bar.SetParams(5, 0, 10, 4, 1);
  bar.Hide();
  TEvent e = KeyEvent(kbDown);
  bar.HandleEvent(e);
  EXPECT_EQ(bar.Value, 5);
  EXPECT_EQ(e.What, evKeyDown);
}

// A bar 9 rows high on the right edge of a window at desktop (0, 0): screen column 19,
// rows 2..10 (arrow up on row 2, arrow down on row 10, the track on rows 3..9).
struct ScrollBarMouse : ::testing::Test, testing::TWindowsFixture {
  ScrollBarMouse() {
    auto* w = new TWindow(TRect(0, 0, 20, 11), "", 0);
    Bar = w->StandardScrollBar(sbVertical);
    Bar->SetParams(0, 0, 60, 10, 1);
    Desktop->InsertWindow(w);
    Pump();
  }
  std::string Column() const {
    std::string s;
    for (int y = 2; y <= 10; ++y) s += Text(19, y, 1);
    return s;
  }
  TScrollBar* Bar;
};

TEST_F(ScrollBarMouse, DrawsArrowsTrackAndThumb) {
  EXPECT_EQ(Column(), "▲■░░░░░░▼");
  Bar->SetValue(60);
  Pump();
  EXPECT_EQ(Column(), "▲░░░░░░■▼");
  EXPECT_EQ(Screen.AttrAt(19, 2), 0x31);  // blue window scroll bar entries
}

TEST_F(ScrollBarMouse, ArrowsStepByArStepAndPagesByPgStep) {
  Screen.InjectClick(19, 10);
  Pump();
  EXPECT_EQ(Bar->Value, 1);
  Screen.InjectClick(19, 8);  // the page area below the thumb
  Pump();
  EXPECT_EQ(Bar->Value, 11);
  Screen.InjectClick(19, 2);
  Pump();
  EXPECT_EQ(Bar->Value, 10);
}

TEST_F(ScrollBarMouse, HeldArrowRepeats) {
  // The button stays down while the program waits; the release comes once the screen has
  // run out of input for a while, and auto-repeat events step the bar meanwhile.
  Screen.StarveLimit = 40;
  Screen.OnStarved = [this] { Screen.InjectMouse(evMouseUp, 19, 10, 0); };
  Screen.InjectMouse(evMouseDown, 19, 10, mbLeftButton);
  Pump();
  EXPECT_GT(Bar->Value, 1);
}

TEST_F(ScrollBarMouse, DraggingTheThumbSetsTheValue) {
  Screen.InjectMouse(evMouseDown, 19, 3, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 19, 9, mbLeftButton);
  Screen.InjectMouse(evMouseUp, 19, 9, 0);
  Pump();
  EXPECT_EQ(Bar->Value, 60);
  Screen.InjectMouse(evMouseDown, 19, 9, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 19, 6, mbLeftButton);
  Screen.InjectMouse(evMouseUp, 19, 6, 0);
  Pump();
  EXPECT_EQ(Bar->Value, 30);
}

// A range as large as int itself (a call log of two thousand million records): the thumb
// stands where the value is, and dragging it gives the value where it stands.
TEST_F(ScrollBarMouse, ARangeAsLargeAsIntDrawsAndDragsAsASmallOne) {
  const int most = INT_MAX - 9;
  Bar->SetParams(most / 2, 0, most, 10, 1);
  Pump();
  EXPECT_EQ(Column(), "▲░░░■░░░▼");
  Bar->SetValue(most);
  Pump();
  EXPECT_EQ(Column(), "▲░░░░░░■▼");
  Screen.InjectMouse(evMouseDown, 19, 9, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 19, 6, mbLeftButton);
  Screen.InjectMouse(evMouseUp, 19, 6, 0);
  Pump();
  EXPECT_EQ(Bar->Value, most / 2);
  EXPECT_EQ(Column(), "▲░░░■░░░▼");
}

TEST_F(ScrollBarMouse, ClickOnTheThumbAloneKeepsTheValue) {
  Bar->SetValue(7);  // thumb on track cell 2, which stands for 10
  Screen.InjectClick(19, 4);
  Pump();
  EXPECT_EQ(Bar->Value, 7);
}

}  // namespace
}  // namespace tv
