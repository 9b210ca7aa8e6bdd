#include "views/calllog/call_log_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tv/core/frame.h"
#include "tv/core/window.h"
#include "views/calllog/testing_call_log.h"

namespace kalmir {
namespace {

using testing::TCallLogFixture;
using namespace tv::literals;

using CallLogWindow = TCallLogFixture;

TEST_F(CallLogWindow, FramesTheViewAndItsKeyboardScrollBar) {
  OpenLog(30);
  EXPECT_EQ(Window->GetBounds(), tv::TRect(0, 0, 80, 20));
  EXPECT_EQ(Window->Number, 1);
  EXPECT_EQ(Window->Title, std::string("Приходящие звонки"_cp));
  EXPECT_EQ(Window->Flags, tv::wfMove | tv::wfGrow | tv::wfZoom);
  EXPECT_EQ(View->GetBounds(), tv::TRect(1, 1, 79, 19));
  EXPECT_EQ(View->GrowMode, tv::gfGrowHiX | tv::gfGrowHiY);
  EXPECT_EQ(View->HelpCtx, hcCallLogView);
  EXPECT_EQ(View->HScrollBar, nullptr);
  ASSERT_NE(View->VScrollBar, nullptr);
  EXPECT_EQ(View->VScrollBar->GetBounds(), tv::TRect(79, 1, 80, 19));
  EXPECT_TRUE(View->VScrollBar->Options & tv::ofPostProcess);
  EXPECT_EQ(Window->Current, View);
  EXPECT_NE(Screen.RowText(1).find("Приходящие звонки"), std::string::npos);
}

TEST_F(CallLogWindow, CannotBeClosed) {
  OpenLog(30);
  Command(tv::cmClose);
  Screen.InjectClick(3, 1);  // where a close icon would be
  Pump();
  EXPECT_GE(tv::Desktop->IndexOf(Window), 0);
  // The frame has no close icon.
  EXPECT_EQ(Screen.Text(0, 1, 6), "╔═════");
}

TEST_F(CallLogWindow, AnswersTheBroadcastsThatFindIt) {
  OpenLog(30);
  auto* front = new tv::TWindow(tv::TRect(20, 1, 73, 22), "front", 2);
  tv::Desktop->InsertWindow(front);
  Pump();
  ASSERT_EQ(tv::Desktop->First(), front);
  // Another window in front: the call log window is still the one that answers.
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindCallLog, nullptr), Window);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindFrontWindow, nullptr), Window);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindBook, nullptr), nullptr);
}

TEST_F(CallLogWindow, ATallerScreenGivesMoreRowsAndStillOpensAtTheEnd) {
  Screen.Resize(80, 43);
  Pump();
  OpenLog(100);
  EXPECT_EQ(View->Size.Y, 36);
  EXPECT_EQ(View->Delta.Y, 64);
  EXPECT_EQ(ShownNo(35), 98);
}

// A sparse log of 10 GB, 488 million records: the window opens on its end with the thumb at
// the bottom, and the keys and the thumb take it to its start and back.
TEST_F(CallLogWindow, ALogOfTenGigabytesScrollsLikeASmallOne) {
  constexpr int64_t kBytes = int64_t{10} << 30;
  constexpr TCallRecNo kCount = static_cast<TCallRecNo>(kBytes / 22);
  testing::WriteFixtureLog(2);
  if (truncate(std::string(kCallLogFileName).c_str(), kBytes) != 0)
    GTEST_SKIP() << "no sparse file of 10 GB here";
  Open();
  EXPECT_EQ(View->Limit.Y, kCount);
  EXPECT_EQ(View->Delta.Y, kCount - 18);
  // A number wider than the column moves the rest of its row to the right, as any does.
  EXPECT_EQ(Row(17).substr(0, 12), " " + std::to_string(kCount - 2) + " \xB3");
  // The bar: arrows on screen rows 2 and 19, the track between.
  auto thumbRow = [this] {
    for (int y = 3; y < 19; ++y)
      if (Screen.CharAt(79, y) == 0xFE) return y;
    return -1;
  };
  EXPECT_EQ(thumbRow(), 18);
  Key(tv::kbCtrlPgUp);
  EXPECT_EQ(View->Delta.Y, 0);
  EXPECT_EQ(thumbRow(), 3);
  // The thumb dragged to the ninth of the track's sixteen rows: 8/15 of the way.
  Screen.InjectMouse(tv::evMouseDown, 79, 3, tv::mbLeftButton);
  Screen.InjectMouse(tv::evMouseMove, 79, 11, tv::mbLeftButton);
  Screen.InjectMouse(tv::evMouseUp, 79, 11, 0);
  Pump();
  EXPECT_EQ(View->Delta.Y, (int64_t{8} * (kCount - 18) + 7) / 15);
  EXPECT_EQ(thumbRow(), 11);
  Key(tv::kbCtrlPgDn);
  EXPECT_EQ(View->Delta.Y, kCount - 18);
}

}  // namespace
}  // namespace kalmir
