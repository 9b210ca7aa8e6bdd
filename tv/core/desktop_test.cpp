#include "tv/core/desktop.h"

#include <gtest/gtest.h>

#include <vector>

#include "tv/core/testing_windows.h"

namespace tv {
namespace {

struct DesktopTest : ::testing::Test, testing::TWindowsFixture {
  // Three windows A, B, C inserted in that order: C is in front.
  DesktopTest() {
    for (int i = 0; i < 3; ++i) {
      Windows.push_back(
          new TWindow(TRect(i * 5, i, i * 5 + 20, i + 6), std::string(1, char('A' + i)), i + 1));
      Desktop->InsertWindow(Windows.back());
    }
  }
  // The windows from front to back, by title.
  std::string Order() const {
    std::string s;
    for (auto it = Desktop->Subviews.rbegin(); it != Desktop->Subviews.rend(); ++it)
      if (auto* w = dynamic_cast<TWindow*>(*it)) s += w->Title;
    return s;
  }
  std::vector<TWindow*> Windows;
};

TEST_F(DesktopTest, NextVisitsEveryWindowInTurnAndPrevUndoesIt) {
  ASSERT_EQ(Order(), "CBA");
  const char* afterNext[] = {"ACB", "BAC", "CBA"};
  for (const char* want : afterNext) {
    Screen.InjectCommand(cmNext);
    Pump();
    EXPECT_EQ(Order(), want);
    EXPECT_EQ(Desktop->Current, Desktop->Subviews.back());
  }
  Screen.InjectCommand(cmPrev);
  Pump();
  EXPECT_EQ(Order(), "BAC");
  EXPECT_EQ(static_cast<TWindow*>(Desktop->Current)->Title, "B");
  EXPECT_EQ(Desktop->Subviews.front(), Desktop->Background);
  // The window sent back is drawn behind the others.
  EXPECT_EQ(Text(29, 3, 1), "┐");
}

TEST_F(DesktopTest, BackgroundFillsTheDesktopInApplicationEntryOne) {
  Pump();
  EXPECT_EQ(Text(0, 12, 3), "░░░");
  EXPECT_EQ(Screen.AttrAt(0, 12), 0x71);
}

class TInvalidWindow : public TWindow {
 public:
  TInvalidWindow(bool* destroyed) : TWindow(TRect(0, 0, 20, 6), "", 0), Destroyed(destroyed) {}
  ~TInvalidWindow() override { *Destroyed = true; }
  bool Valid(uint16_t command) override { return command != cmValid; }
  bool* Destroyed;
};

TEST_F(DesktopTest, InsertWindowRefusesAnInvalidWindow) {
  bool destroyed = false;
  EXPECT_EQ(Desktop->InsertWindow(new TInvalidWindow(&destroyed)), nullptr);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Order(), "CBA");
}

TEST_F(DesktopTest, DesktopFollowsTheScreenSize) {
  Screen.Resize(50, 20);
  Screen.InjectKey(kbSpace);
  Pump();
  EXPECT_EQ(Desktop->GetBounds(), TRect(0, 1, 50, 19));
  EXPECT_EQ(Desktop->Background->Size, (TPoint{50, 18}));
  EXPECT_EQ(Text(49, 18, 1), "░");
}

}  // namespace
}  // namespace tv
