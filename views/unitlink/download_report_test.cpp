#include "views/unitlink/download_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tv/core/event.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

// An in-memory screen that keeps every frame shown, so a test can see the message boxes that
// came and went inside the download.
class TRecordingScreen : public tv::TMemoryScreen {
 public:
  using TMemoryScreen::TMemoryScreen;
  void Present(const std::vector<tv::TCell>& cells, tv::TPoint cursor, bool visible) override {
    TMemoryScreen::Present(cells, cursor, visible);
    Frames.push_back(cells);
    Texts.push_back(Dump());
  }
  std::vector<std::vector<tv::TCell>> Frames;
  std::vector<std::string> Texts;
};

class TDownloadReportTest : public ::testing::Test {
 protected:
  void SetUp() override { Program.InitProgram(); }

  // Reports outcome with one Enter ready to close a message box, and finds the box: its text
  // and the corners of the cells it changed.
  bool Run(TDownloadOutcome outcome) {
    Program.Redraw();
    Program.Present();
    const std::vector<tv::TCell> before = Screen.Frames.back();
    const std::size_t first = Screen.Frames.size();
    Screen.InjectKey(tv::kbEnter);
    const bool result = ReportDownload(outcome);
    BoxShown = Screen.QueueEmpty();
    // A key no box took is taken back, so the next run starts with an empty queue.
    for (int i = 0; i < 4 && !Screen.QueueEmpty(); ++i) {
      tv::TEvent unread;
      Program.GetEvent(unread);
    }
    BoxText.clear();
    BoxA = {1000, 1000};
    BoxB = {-1, -1};
    if (BoxShown && Screen.Frames.size() > first) {
      const std::vector<tv::TCell>& shown = Screen.Frames[first];
      BoxText = Screen.Texts[first];
      for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
          const auto i = static_cast<std::size_t>(y * 80 + x);
          if (shown[i] == before[i]) continue;
          BoxA = {std::min(BoxA.X, x), std::min(BoxA.Y, y)};
          BoxB = {std::max(BoxB.X, x), std::max(BoxB.Y, y)};
        }
    }
    return result;
  }

  // A box with the message at bounds (ax, ay)-(bx, by) of the desktop, which begins on the
  // screen's second row; a shadow is allowed beyond.
  void ExpectBox(const std::string& text, int ax, int ay, int bx, int by) {
    ++ay, ++by;
    ASSERT_TRUE(BoxShown);
    EXPECT_NE(BoxText.find(text), std::string::npos) << BoxText;
    EXPECT_EQ(BoxA.X, ax);
    EXPECT_EQ(BoxA.Y, ay);
    EXPECT_GE(BoxB.X, bx - 1);
    EXPECT_LE(BoxB.X, bx + 1);
    EXPECT_GE(BoxB.Y, by - 1);
    EXPECT_LE(BoxB.Y, by);
  }

  TRecordingScreen Screen{80, 25};
  tv::TProgram Program{&Screen};
  bool BoxShown = false;
  std::string BoxText;
  tv::TPoint BoxA, BoxB;
};

TEST_F(TDownloadReportTest, EachFailureHasItsBoxAndADecodedImageNone) {
  const struct {
    TDownloadOutcome Outcome;
    bool Result;
    std::string Message;  // empty: no box
    int AX, AY, BX, BY;
  } kCases[] = {
      {TDownloadOutcome::LinkFailed, false, "Ошибка связи с АОНом", 27, 8, 52, 15},
      {TDownloadOutcome::SumFailed, false, "Ошибка контрольной суммы", 25, 8, 54, 15},
      {TDownloadOutcome::Decoded, true, "", 0, 0, 0, 0},
      {TDownloadOutcome::Interrupted, false, "", 0, 0, 0, 0},  // the program is ending
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(Run(c.Outcome), c.Result);
    if (c.Message.empty())
      EXPECT_FALSE(BoxShown);
    else
      ExpectBox(c.Message, c.AX, c.AY, c.BX, c.BY);
  }
}

}  // namespace
}  // namespace kalmir
