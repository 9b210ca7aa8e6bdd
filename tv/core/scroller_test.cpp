#include "tv/core/scroller.h"

#include <gtest/gtest.h>

#include "tv/core/testing_windows.h"

namespace tv {
namespace {

using testing::MakeScrollWindow;
using testing::TScrollWindow;

TEST(Scroller, SetLimitGivesTheBarsRangeAndSteps) {
  TGroup g(TRect(0, 0, 40, 20));
  auto* h = new TScrollBar(TRect(0, 19, 20, 20));
  auto* v = new TScrollBar(TRect(39, 0, 40, 10));
  auto* s = new TScroller(TRect(0, 0, 20, 10), h, v);
  g.Insert(h);
  g.Insert(v);
  g.Insert(s);
  s->SetLimit(50, 100);
  EXPECT_EQ(v->Max, 90);
  EXPECT_EQ(v->PgStep, 9);
  EXPECT_EQ(v->ArStep, 1);
  EXPECT_EQ(h->Max, 30);
  EXPECT_EQ(h->PgStep, 19);

  s->ScrollTo(3, 80);
  EXPECT_EQ(s->Delta, (TPoint{3, 80}));
  // A smaller area: the bar clamps its value and the scroller follows it.
  s->SetLimit(50, 30);
  EXPECT_EQ(v->Value, 20);
  EXPECT_EQ(s->Delta, (TPoint{3, 20}));
  // A larger area leaves the position alone.
  s->SetLimit(50, 500);
  EXPECT_EQ(s->Delta, (TPoint{3, 20}));
}

TEST(Scroller, FollowsItsBarOnly) {
  TGroup g(TRect(0, 0, 40, 20));
  auto* v = new TScrollBar(TRect(39, 0, 40, 10));
  auto* stranger = new TScrollBar(TRect(38, 0, 39, 10));
  auto* s = new TScroller(TRect(0, 0, 20, 10), nullptr, v);
  for (TView* p : {static_cast<TView*>(v), static_cast<TView*>(stranger), static_cast<TView*>(s)})
    g.Insert(p);
  s->SetLimit(20, 100);
  stranger->SetParams(0, 0, 100, 10, 1);
  v->SetValue(42);
  EXPECT_EQ(s->Delta.Y, 42);
  stranger->SetValue(7);
  EXPECT_EQ(s->Delta.Y, 42);
}

// The scroller resolves its colours through the window's palette: entry 1 (normal text) is
// the window's entry 6, which for a blue window is application entry 13, yellow on blue.
TEST(Scroller, NormalTextInABlueWindowIsYellowOnBlue) {
  testing::TWindowsFixture f;
  TScrollWindow w = MakeScrollWindow(TRect(0, 0, 20, 8), "", 1);
  Desktop->InsertWindow(w.Window);
  EXPECT_EQ(w.Scroller->MapColor(1), 0x1E);
  w.Window->Palette = wpCyanWindow;
  EXPECT_EQ(w.Scroller->MapColor(1), 0x3E);
  EXPECT_EQ(Desktop->Background->MapColor(1), 0x71);
}

// A view that takes Up itself and leaves every other key.
class TUpTaker : public TScroller {
 public:
  using TScroller::TScroller;
  void HandleEvent(TEvent& e) override {
    if (e.What == evKeyDown && e.KeyCode == kbUp) ClearEvent(e);
    TScroller::HandleEvent(e);
  }
};

struct ScrollerInWindow : ::testing::Test, testing::TWindowsFixture {};

TEST_F(ScrollerInWindow, KeysTheViewLeavesReachTheBar) {
  TScrollWindow w = MakeScrollWindow(TRect(0, 0, 20, 8), "", 1);  // 6 rows inside
  Desktop->InsertWindow(w.Window);
  Screen.InjectKey(kbDown);
  Screen.InjectKey(kbPgDn);
  Pump();
  EXPECT_EQ(w.Scroller->Delta.Y, 1 + 5);
  Screen.InjectKey(kbCtrlPgDn);
  Pump();
  EXPECT_EQ(w.Scroller->Delta.Y, 100 - 6);
}

TEST_F(ScrollerInWindow, KeysTheViewTakesDoNotScroll) {
  auto* win = new TWindow(TRect(0, 0, 20, 8), "", 1);
  TScrollBar* bar = win->StandardScrollBar(sbVertical | sbHandleKeyboard);
  auto* view = new TUpTaker(TRect(1, 1, 19, 7), nullptr, bar);
  win->Insert(view);
  view->SetLimit(18, 100);
  view->ScrollTo(0, 10);
  Desktop->InsertWindow(win);
  Screen.InjectKey(kbUp);
  Pump();
  EXPECT_EQ(view->Delta.Y, 10);
}

TEST_F(ScrollerInWindow, WithoutKeyboardHandlingTheBarIgnoresKeys) {
  TScrollWindow w = MakeScrollWindow(TRect(0, 0, 20, 8), "", 1, sbVertical);
  Desktop->InsertWindow(w.Window);
  Screen.InjectKey(kbDown);
  Pump();
  EXPECT_EQ(w.Scroller->Delta.Y, 0);
}

TEST_F(ScrollerInWindow, BarsShowOnlyInTheActiveWindow) {
  TScrollWindow a = MakeScrollWindow(TRect(0, 0, 20, 8), "", 1);
  TScrollWindow b = MakeScrollWindow(TRect(20, 0, 40, 8), "", 2);
  Desktop->InsertWindow(a.Window);
  Desktop->InsertWindow(b.Window);
  Pump();
  EXPECT_FALSE(a.Bar->GetState(sfVisible));
  EXPECT_TRUE(b.Bar->GetState(sfVisible));
  EXPECT_EQ(Text(19, 3, 1), "│");  // the passive frame where the bar was
  EXPECT_EQ(Text(39, 2, 1), "▲");
}

TEST_F(ScrollerInWindow, ResizingTheWindowKeepsThePageStep) {
  TScrollWindow w = MakeScrollWindow(TRect(0, 0, 20, 8), "", 1);
  Desktop->InsertWindow(w.Window);
  w.Window->GrowTo(20, 12);
  EXPECT_EQ(w.Scroller->Size.Y, 10);
  EXPECT_EQ(w.Bar->PgStep, 9);
  EXPECT_EQ(w.Bar->Max, 90);
}

}  // namespace
}  // namespace tv
