#include "views/unitlink/download_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tv/base/cp866.h"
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

  // Reports outcome and closes the box it opens, if any, with Enter, and finds the box: its
  // text and the corners of the cells it changed.
  bool Run(TDownloadOutcome outcome) {
    Program.Redraw();
    Program.Present();
    const std::vector<tv::TCell> before = Screen.Frames.back();
    const std::size_t first = Screen.Frames.size();
    BoxShown = false;
    // The loop runs dry only inside a box: nothing else waits for the user here.
    Screen.StarveLimit = 3;
    Screen.OnStarved = [&] {
      if (BoxShown) throw tv::TEventsExhausted();
      BoxShown = true;
      Screen.InjectKey(tv::kbEnter);
    };
    const bool result = ReportDownload(outcome);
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

  // The message boxes on the screen now.
  int Boxes() const {
    int n = 0;
    for (std::size_t at = 0; (at = Screen.Dump().find("═ Error ═", at)) != std::string::npos; ++at)
      ++n;
    return n;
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

namespace kalmir {
namespace {

// Downloads that end while a box is up (they run from its idle pass): none opens a second box;
// a failed append replaces a box of another text, and one of the same text stays.
TEST_F(TDownloadReportTest, WhileABoxIsUpNoSecondOneOpensAndAFailedAppendReplacesIt) {
  using namespace tv::literals;
  const std::string full("Не могу записать звонки: нет места"_cp);
  std::vector<std::string> seen;  // what each dry turn found, in order
  std::vector<bool> results;
  int turn = 0;
  Screen.StarveLimit = 3;
  Screen.OnStarved = [&] {
    Program.Present();
    const int boxes = Boxes();
    const bool link = Screen.Dump().find("Ошибка связи с АОНом") != std::string::npos;
    const bool disk = Screen.Dump().find("нет места") != std::string::npos;
    seen.push_back(std::to_string(boxes) + (link ? " link" : "") + (disk ? " disk" : ""));
    switch (turn++) {
      case 0:
        results.push_back(ReportDownload(TDownloadOutcome::SumFailed));
        results.push_back(ReportDownload(TDownloadOutcome::LinkFailed));
        results.push_back(ReportDownload(TDownloadOutcome::Decoded));
        break;
      case 1:
        results.push_back(ReportDownload(TDownloadOutcome::Decoded, full));
        break;
      case 2:
        results.push_back(ReportDownload(TDownloadOutcome::LinkFailed));
        results.push_back(ReportDownload(TDownloadOutcome::Decoded, full));
        break;
      case 3:
        Screen.InjectKey(tv::kbEnter);
        break;
      default:
        throw tv::TEventsExhausted();
    }
  };
  EXPECT_FALSE(ReportDownload(TDownloadOutcome::LinkFailed));
  EXPECT_EQ(seen, (std::vector<std::string>{"1 link", "1 link", "1 disk", "1 disk"}));
  EXPECT_EQ(results, (std::vector<bool>{false, false, true, true, false, true}));
  // Both closed: a new failure has its box again.
  EXPECT_EQ(Run(TDownloadOutcome::SumFailed), false);
  ExpectBox("Ошибка контрольной суммы", 25, 8, 54, 15);
}

// The keys that came before the box (typed during the download) are not the box's: it takes
// only what comes after it opened, and the earlier keys come next, in their order.
TEST_F(TDownloadReportTest, KeysTypedBeforeTheBoxWaitUntilItIsClosed) {
  Screen.InjectBurst({tv::KeyEvent(tv::kbEsc), tv::KeyEvent(tv::kbF2)});
  bool shown = false;
  Screen.StarveLimit = 3;
  Screen.OnStarved = [&] {
    if (shown) throw tv::TEventsExhausted();
    shown = true;
    Program.Present();
    EXPECT_NE(Screen.Dump().find("Ошибка связи с АОНом"), std::string::npos) << Screen.Dump();
    Screen.InjectKey(tv::kbEnter);
  };
  EXPECT_FALSE(ReportDownload(TDownloadOutcome::LinkFailed));
  EXPECT_TRUE(shown);
  std::vector<uint16_t> keys;
  for (int i = 0; i < 6 && keys.size() < 2; ++i) {
    tv::TEvent e;
    Program.GetEvent(e);
    if (e.What == tv::evKeyDown) keys.push_back(e.KeyCode);
  }
  EXPECT_EQ(keys, (std::vector<uint16_t>{tv::kbEsc, tv::kbF2}));
}

}  // namespace
}  // namespace kalmir
