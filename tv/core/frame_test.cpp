#include "tv/core/frame.h"

#include <gtest/gtest.h>

#include "tv/core/testing_windows.h"

namespace tv {
namespace {

using testing::TTrackedWindow;
using testing::TWindowsFixture;

struct FrameCase {
  const char* Name;
  uint8_t Flags;
  int Number;
  bool Active;
  const char* Title;
  const char* Top;  // UTF-8, the window is 20 wide
  const char* Bottom;
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, DrawsBorderTitleNumberAndIcons) {
  const FrameCase& c = GetParam();
  TWindowsFixture f;
  auto* w = new TTrackedWindow(TRect(2, 1, 22, 7), c.Title, c.Number);
  w->Flags = c.Flags;
  Desktop->InsertWindow(w);
  // A second window elsewhere takes the selection away when the case wants a passive one.
  if (!c.Active) Desktop->InsertWindow(new TWindow(TRect(25, 1, 40, 7), "", 0));
  f.Pump();
  EXPECT_EQ(f.Line(w, 0), c.Top) << f.Screen.Dump();
  EXPECT_EQ(f.Line(w, 5), c.Bottom) << f.Screen.Dump();
  const std::string side = c.Active ? "║" : "│";
  EXPECT_EQ(f.Line(w, 2), side + std::string(18, ' ') + side);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTest,
    ::testing::Values(FrameCase{"ActiveAllFlags", wfMove | wfGrow | wfClose | wfZoom, 1, true,
                                "Demo", "╔═[■]══ Demo 1═[↑]═╗", "╚═════════════════─┘"},
                      FrameCase{"PassiveHidesIcons", wfMove | wfGrow | wfClose | wfZoom, 1, false,
                                "Demo", "┌────── Demo 1─────┐", "└──────────────────┘"},
                      FrameCase{"NoCloseNoNumber", wfMove | wfZoom, 0, true, "Demo",
                                "╔══════ Demo ══[↑]═╗", "╚══════════════════╝"},
                      FrameCase{"NumberBeyondNineIsNotShown", 0, 10, true, "Demo",
                                "╔══════ Demo ══════╗", "╚══════════════════╝"},
                      FrameCase{"LongTitleIsCut", wfClose | wfZoom, 3, true, "Long title",
                                "╔═[■]══ Long 3═[↑]═╗", "╚══════════════════╝"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FrameColours, ActiveAndPassiveFramesUseTheWindowPalette) {
  TWindowsFixture f;
  auto* back = new TWindow(TRect(0, 0, 20, 6), "", 1);
  auto* front = new TWindow(TRect(20, 0, 40, 6), "", 2);
  Desktop->InsertWindow(back);
  Desktop->InsertWindow(front);
  f.Pump();
  // Blue window: passive frame 0x17, active frame 0x1F, icons 0x1A.
  EXPECT_EQ(f.Screen.AttrAt(0, 1), 0x17);
  EXPECT_EQ(f.Screen.AttrAt(20, 1), 0x1F);
  EXPECT_EQ(f.Screen.AttrAt(23, 1), 0x1A);  // the square of the close icon
}

TEST(FrameColours, ZoomedWindowShowsTheRestoreIcon) {
  TWindowsFixture f;
  auto* w = new TWindow(TRect(2, 1, 22, 7), "", 0);
  Desktop->InsertWindow(w);
  w->Zoom();
  f.Pump();
  EXPECT_EQ(f.Text(35, 1, 3), "[↕]") << f.Screen.Dump();
}

}  // namespace
}  // namespace tv
