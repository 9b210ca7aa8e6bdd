#include "tv/core/window.h"

#include <gtest/gtest.h>

#include "tv/core/frame.h"
#include "tv/core/testing_windows.h"

namespace tv {
namespace {

using testing::TTrackedWindow;

struct WindowTest : ::testing::Test, testing::TWindowsFixture {
  // Desktop (2, 1)-(22, 7): screen rows 2..7.
  TTrackedWindow* Add(uint8_t flags = wfMove | wfGrow | wfClose | wfZoom, int number = 1,
                      TRect r = TRect(2, 1, 22, 7)) {
    auto* w = new TTrackedWindow(r, "Win", number, &Destroyed);
    w->Flags = flags;
    Desktop->InsertWindow(w);
    return w;
  }
  bool Destroyed = false;
};

TEST_F(WindowTest, DraggingTheTopLineMovesTheWindow) {
  TWindow* w = Add();
  Screen.InjectMouse(evMouseDown, 9, 2, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 14, 4, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 19, 5, mbLeftButton);
  Screen.InjectMouse(evMouseUp, 19, 5, 0);
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(12, 4, 32, 10));
  EXPECT_EQ(Text(12, 5, 1), "╔");
}

TEST_F(WindowTest, DraggingTheCornerResizesOnlyWithGrow) {
  TWindow* w = Add();
  Screen.InjectMouse(evMouseDown, 21, 7, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 25, 9, mbLeftButton);
  Screen.InjectMouse(evMouseUp, 25, 9, 0);
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(2, 1, 26, 9));

  w->Flags = wfMove;
  Screen.InjectMouse(evMouseDown, 25, 9, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 30, 11, mbLeftButton);
  Screen.InjectMouse(evMouseUp, 30, 11, 0);
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(2, 1, 26, 9));
}

TEST_F(WindowTest, ResizeStopsAtTheMinimumSize) {
  TWindow* w = Add();
  Screen.InjectMouse(evMouseDown, 21, 7, mbLeftButton);
  Screen.InjectMouse(evMouseMove, 3, 3, mbLeftButton);
  Screen.InjectMouse(evMouseUp, 3, 3, 0);
  Pump();
  EXPECT_EQ(w->Size, TWindow::MinWinSize);
}

TEST_F(WindowTest, ZoomIconAndDoubleClickToggleBetweenDesktopAndOldBounds) {
  TWindow* w = Add();
  Screen.InjectClick(18, 2);  // "[↑]" at desktop columns 17..19
  Pump();
  EXPECT_EQ(w->GetBounds(), Desktop->GetExtent());
  Screen.InjectClick(10, 1, mbLeftButton, /*dbl=*/true);
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(2, 1, 22, 7));
}

struct KeyResizeCase {
  const char* Name;
  uint8_t Flags;
  std::vector<std::pair<uint16_t, uint8_t>> Keys;  // key code, shift state
  TRect Expected;
};

class KeyboardResize : public WindowTest, public ::testing::WithParamInterface<KeyResizeCase> {};

TEST_P(KeyboardResize, MovesAndResizesWithTheKeys) {
  const KeyResizeCase& c = GetParam();
  TWindow* w = Add(c.Flags);
  Screen.InjectCommand(cmResize);
  for (auto [key, shift] : c.Keys) Screen.InjectKey(key, shift);
  Pump();
  EXPECT_EQ(w->GetBounds(), c.Expected);
  EXPECT_FALSE(w->GetState(sfDragging));
}

constexpr uint8_t kAll = wfMove | wfGrow | wfClose | wfZoom;
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardResize,
    ::testing::Values(KeyResizeCase{"ArrowsMoveEnterKeeps",
                                    kAll,
                                    {{kbRight, 0}, {kbRight, 0}, {kbDown, 0}, {kbEnter, 0}},
                                    TRect(4, 2, 24, 8)},
                      KeyResizeCase{"ShiftArrowsResize",
                                    kAll,
                                    {{kbRight, kbLeftShift}, {kbDown, kbRightShift}, {kbEnter, 0}},
                                    TRect(2, 1, 23, 8)},
                      KeyResizeCase{"EscRestores",
                                    kAll,
                                    {{kbRight, 0}, {kbDown, kbLeftShift}, {kbEsc, 0}},
                                    TRect(2, 1, 22, 7)},
                      KeyResizeCase{"NoGrowFlagNoResize",
                                    wfMove,
                                    {{kbRight, kbLeftShift}, {kbLeft, 0}, {kbEnter, 0}},
                                    TRect(1, 1, 21, 7)},
                      KeyResizeCase{"NoFlagsIgnoresTheCommand",
                                    0,
                                    {{kbRight, 0}, {kbEnter, 0}},
                                    TRect(2, 1, 22, 7)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowTest, AltNumberSelectsTheWindow) {
  TWindow* one = Add(kAll, 1, TRect(0, 0, 20, 6));
  TWindow* two = Add(kAll, 2, TRect(20, 2, 40, 8));
  ASSERT_EQ(Desktop->Current, two);
  Screen.InjectKey(kbAlt1);
  Pump();
  EXPECT_EQ(Desktop->Current, one);
  EXPECT_EQ(Desktop->First(), one);
  EXPECT_TRUE(one->GetState(sfActive));
  EXPECT_FALSE(two->GetState(sfActive));
  EXPECT_EQ(Text(0, 1, 1), "╔");
  EXPECT_EQ(Text(20, 3, 1), "┌");
}

TEST_F(WindowTest, CloseCommandNeedsTheCloseFlag) {
  TWindow* w = Add(wfMove | wfGrow | wfZoom);
  Screen.InjectCommand(cmClose);
  Screen.InjectClick(5, 2);  // where the close icon would be
  Pump();
  EXPECT_EQ(w->Owner, Desktop);
  EXPECT_FALSE(Destroyed);
}

TEST_F(WindowTest, CloseIconRemovesAndThenDestroysTheWindow) {
  TWindow* w = Add();
  Screen.InjectClick(5, 2);  // the square of "[■]"
  Pump();
  EXPECT_EQ(Desktop->IndexOf(w), -1);
  EXPECT_EQ(Desktop->Current, nullptr);
  EXPECT_EQ(Text(2, 2, 3), "░░░");
  DestroyClosedWindows();
  EXPECT_TRUE(Destroyed);
}

TEST_F(WindowTest, CloseCommandForAnotherWindowIsIgnored) {
  TWindow* w = Add();
  TWindow other(TRect(0, 0, 20, 6), "", 0);
  Screen.Inject(CommandEvent(cmClose, evCommand, &other));
  Pump();
  EXPECT_EQ(w->Owner, Desktop);
}

TEST_F(WindowTest, InvalidWindowStaysOpen) {
  TTrackedWindow* w = Add();
  w->MayClose = false;
  Screen.InjectCommand(cmClose);
  Pump();
  EXPECT_EQ(w->Owner, Desktop);
}

TEST_F(WindowTest, ProgramCloseIgnoresTheFlags) {
  // A window the user cannot close can still be closed by the program.
  TWindow* w = Add(wfMove);
  w->Close();
  EXPECT_EQ(Desktop->IndexOf(w), -1);
  Screen.InjectKey(kbSpace);  // the next event at the top of the loop destroys it
  Pump();
  EXPECT_TRUE(Destroyed);
}

struct CommandCase {
  const char* Name;
  uint8_t Flags;
  bool Close, Zoom, Resize;
};

class WindowCommands : public WindowTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WindowCommands, SelectionEnablesWhatTheFlagsAllow) {
  const CommandCase& c = GetParam();
  TView::DisableCommands({cmNext, cmPrev, cmClose, cmZoom, cmResize});
  TWindow* w = Add(c.Flags);
  EXPECT_TRUE(TView::CommandEnabled(cmNext));
  EXPECT_TRUE(TView::CommandEnabled(cmPrev));
  EXPECT_EQ(TView::CommandEnabled(cmClose), c.Close);
  EXPECT_EQ(TView::CommandEnabled(cmZoom), c.Zoom);
  EXPECT_EQ(TView::CommandEnabled(cmResize), c.Resize);
  w->Close();
  for (uint16_t cmd : {cmNext, cmPrev, cmClose, cmZoom, cmResize})
    EXPECT_FALSE(TView::CommandEnabled(cmd));
  DestroyClosedWindows();
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowCommands,
                         ::testing::Values(CommandCase{"All", kAll, true, true, true},
                                           CommandCase{"MoveOnly", wfMove, false, false, true},
                                           CommandCase{"ZoomOnly", wfZoom, false, true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowTest, TabMovesTheFocusAmongTheSubviews) {
  TWindow* w = Add();
  auto* a = new TScroller(TRect(1, 1, 10, 5), nullptr, nullptr);
  auto* b = new TScroller(TRect(10, 1, 19, 5), nullptr, nullptr);
  w->Insert(a);
  w->Insert(b);
  ASSERT_EQ(w->Current, b);
  Screen.InjectKey(kbTab);
  Pump();
  EXPECT_EQ(w->Current, a);
  Screen.InjectKey(kbShiftTab);
  Pump();
  EXPECT_EQ(w->Current, b);
}

TEST_F(WindowTest, StandardScrollBarsSitOnTheEdges) {
  TWindow* w = Add();
  TScrollBar* v = w->StandardScrollBar(sbVertical | sbHandleKeyboard);
  TScrollBar* h = w->StandardScrollBar(sbHorizontal);
  EXPECT_EQ(v->GetBounds(), TRect(19, 1, 20, 5));
  EXPECT_EQ(h->GetBounds(), TRect(2, 5, 18, 6));
  EXPECT_TRUE(v->Options & ofPostProcess);
  EXPECT_FALSE(h->Options & ofPostProcess);
  EXPECT_FALSE(v->Options & ofSelectable);
}

TEST_F(WindowTest, WindowsFollowTheDesktopWhenTheScreenGrows) {
  TWindow* w = Add(kAll, 1, TRect(0, 0, 20, 6));
  Screen.Resize(60, 20);  // desktop 40 x 12 becomes 60 x 18
  Screen.InjectKey(kbSpace);
  Pump();
  EXPECT_EQ(Desktop->Size, (TPoint{60, 18}));
  EXPECT_EQ(w->GetBounds(), TRect(0, 0, 30, 9));
  EXPECT_EQ(w->Frame->Size, (TPoint{30, 9}));
  EXPECT_EQ(Text(29, 9, 1), "┘");
}

// A window grows with the screen in proportion, from where it was placed: through any run of
// sizes and back, it stands where it stood; moved at another size, it scales from there.
TEST_F(WindowTest, ScalesWithTheScreenFromWhereItWasPlaced) {
  TWindow* w = Add(wfMove, 1, TRect(7, 1, 33, 11));
  for (const TPoint size : {TPoint{41, 15}, TPoint{97, 31}, TPoint{43, 17}, TPoint{120, 14}}) {
    Screen.Resize(size.X, size.Y);
    Pump();
  }
  Screen.Resize(40, 14);
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(7, 1, 33, 11));

  Screen.Resize(80, 26);
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(14, 2, 66, 22));  // twice the desktop, twice the window
  w->MoveTo(0, 0);
  for (const TPoint size : {TPoint{53, 19}, TPoint{133, 41}}) {
    Screen.Resize(size.X, size.Y);
    Pump();
  }
  Screen.Resize(80, 26);
  Pump();
  EXPECT_EQ(w->GetBounds(), TRect(0, 0, 52, 20));
}

// A program that needs more room than the screen has shows only its notice, keeps its views
// laid out as they were and sets the keys aside; at its size again it shows them as before.
TEST_F(WindowTest, BelowTheSizeItNeedsTheProgramShowsItsNotice) {
  TWindow* w = Add();
  App.MinScreenSize = {40, 14};
  Pump();
  const std::string before = Screen.Dump();
  Screen.Resize(30, 5);
  Screen.InjectKey(kbAltX);  // never read
  Pump();
  EXPECT_TRUE(App.ScreenTooSmall());
  EXPECT_EQ(Screen.RowText(1), "  Screen 30x5 is too small:   ");
  EXPECT_EQ(Screen.RowText(2), "         needs 40x14          ");
  EXPECT_EQ(App.Size, TPoint(40, 14));
  EXPECT_EQ(w->GetBounds(), TRect(2, 1, 22, 7));
  Screen.Resize(40, 14);
  Pump();
  EXPECT_FALSE(App.ScreenTooSmall());
  EXPECT_EQ(Screen.Dump(), before);
}

}  // namespace
}  // namespace tv
