#include "tv/help/help_window.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tv/base/stream.h"
#include "tv/core/desktop.h"
#include "tv/core/palettes.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace tv {
namespace {

constexpr uint16_t hcStart = 10;
constexpr uint16_t hcBook = 20;
constexpr uint16_t hcLong = 30;
constexpr uint16_t hcMissing = 99;

// Marks the first occurrence of text in paragraph p of topic as a reference to context.
void AddRef(THelpTopic& topic, int p, const std::string& text, uint16_t context) {
  const auto at = topic.Paragraphs[static_cast<std::size_t>(p)].Text.find(text);
  ASSERT_NE(at, std::string::npos) << text;
  topic.CrossRefs.push_back({p, static_cast<int>(at), static_cast<int>(text.size()), context});
}

// Start: two references on its first line. Book: plain text. Long: 40 kept lines, with a
// reference back to Start on line 35 (index 34).
std::map<uint16_t, THelpTopic> Topics() {
  std::map<uint16_t, THelpTopic> topics;
  THelpTopic& start = topics[hcStart];
  start.AddParagraph("Start topic. See Phone book and Long list.", true);
  AddRef(start, 0, "Phone book", hcBook);
  AddRef(start, 0, "Long list", hcLong);
  start.AddParagraph("Second paragraph.", true);
  topics[hcBook].AddParagraph("Phone book topic.", true);
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += (i > 1 ? "\n" : "") + ("Line " + std::to_string(i));
  THelpTopic& longTopic = topics[hcLong];
  longTopic.AddParagraph(lines, false);
  longTopic.AddParagraph("Back to start", false);
  AddRef(longTopic, 1, "Back to start", hcStart);
  return topics;
}

THelpFile* MakeFile(const THelpTopic* noTopic = nullptr) {
  return new THelpFile(new TMemoryStream(BuildHelpFile(Topics(), noTopic)));
}

// An 80 x 25 program with a desktop; the help window lands at (15, 3), 50 x 18, so the
// viewer's text starts at (16, 4) and has 48 columns and 16 rows.
class HelpWindowTest : public ::testing::Test {
 protected:
  static constexpr int kLeft = 16;
  static constexpr int kTop = 4;
  static constexpr int kWidth = 48;

  HelpWindowTest() : screen(80, 25), app(&screen) { app.InitProgram(); }

  // Runs a help window on the program with the keys given, then Esc; returns the result
  // of ExecView. The screen keeps the last frame shown before the Esc.
  uint16_t Run(uint16_t context, std::initializer_list<uint16_t> keys, THelpFile* file = nullptr) {
    window = std::make_unique<THelpWindow>(file ? file : MakeFile(), context);
    for (uint16_t k : keys) screen.InjectKey(k);
    screen.InjectKey(kbEsc);
    return app.ExecView(window.get());
  }

  std::string Row(int r) const { return screen.Text(kLeft, kTop + r, kWidth); }
  // The viewer row r with trailing blanks dropped.
  std::string Line(int r) const {
    std::string s = Row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  uint8_t Attr(int x, int r) const { return screen.AttrAt(kLeft + x, kTop + r); }

  TMemoryScreen screen;
  TProgram app;
  std::unique_ptr<THelpWindow> window;
};

// The help colours of the application palette, entries 133..135.
const uint8_t kNormal = static_cast<uint8_t>(CHelpColor[5]);
const uint8_t kRef = static_cast<uint8_t>(CHelpColor[6]);
const uint8_t kSelectedRef = static_cast<uint8_t>(CHelpColor[7]);

TEST_F(HelpWindowTest, ShowsTheTopicInAFramedWindowCentredOnTheScreen) {
  EXPECT_EQ(Run(hcStart, {}), cmCancel);
  EXPECT_EQ(Line(0), "Start topic. See Phone book and Long list.") << screen.Dump();
  EXPECT_EQ(Line(1), "Second paragraph.");
  EXPECT_EQ(Line(2), "");
  EXPECT_NE(screen.RowText(3).find(" Help "), std::string::npos) << screen.Dump();
  EXPECT_EQ(screen.AttrAt(15, 3), static_cast<uint8_t>(CHelpColor[1]));  // active frame
  EXPECT_EQ(Attr(0, 0), kNormal);
}

TEST_F(HelpWindowTest, FirstReferenceStartsSelectedAndTabMovesTheSelection) {
  struct TCase {
    std::initializer_list<uint16_t> Keys;
    uint8_t Book;  // colour of "Phone book" (column 17)
    uint8_t List;  // colour of "Long list" (column 32)
  };
  const TCase cases[] = {
      {{}, kSelectedRef, kRef},
      {{kbTab}, kRef, kSelectedRef},
      {{kbTab, kbTab}, kSelectedRef, kRef},  // wraps round
      {{kbShiftTab}, kRef, kSelectedRef},   // backwards from the first: the last
  };
  for (const TCase& c : cases) {
    Run(hcStart, c.Keys);
    SCOPED_TRACE(screen.Dump());
    EXPECT_EQ(Attr(17, 0), c.Book);
    EXPECT_EQ(Attr(26, 0), c.Book);  // the reference's last cell
    EXPECT_EQ(Attr(27, 0), kNormal);
    EXPECT_EQ(Attr(32, 0), c.List);
    EXPECT_EQ(Attr(16, 0), kNormal);
  }
}

TEST_F(HelpWindowTest, EnterFollowsTheSelectedReference) {
  Run(hcStart, {kbTab, kbEnter});
  EXPECT_EQ(window->Viewer()->Context(), hcLong);
  EXPECT_EQ(Line(0), "Line 1") << screen.Dump();
  EXPECT_EQ(Line(15), "Line 16");
}

TEST_F(HelpWindowTest, BackspaceReturnsToTheTopicBefore) {
  Run(hcStart, {kbEnter, kbBack});
  EXPECT_EQ(window->Viewer()->Context(), hcStart);
  EXPECT_EQ(Line(0), "Start topic. See Phone book and Long list.") << screen.Dump();
}

TEST_F(HelpWindowTest, DoubleClickOnAReferenceFollowsIt) {
  window = std::make_unique<THelpWindow>(MakeFile(), hcStart);
  screen.InjectClick(kLeft + 33, kTop, mbLeftButton, true);  // inside "Long list"
  screen.InjectKey(kbEsc);
  app.ExecView(window.get());
  EXPECT_EQ(window->Viewer()->Context(), hcLong);
  EXPECT_EQ(Line(0), "Line 1") << screen.Dump();
}

TEST_F(HelpWindowTest, SingleClickOnAReferenceOnlySelectsIt) {
  window = std::make_unique<THelpWindow>(MakeFile(), hcStart);
  screen.InjectClick(kLeft + 33, kTop);
  screen.InjectKey(kbEsc);
  app.ExecView(window.get());
  EXPECT_EQ(window->Viewer()->Context(), hcStart);
  EXPECT_EQ(Attr(32, 0), kSelectedRef);
  EXPECT_EQ(Attr(17, 0), kRef);
}

TEST_F(HelpWindowTest, ScrollBarKeysScrollTheText) {
  struct TCase {
    std::initializer_list<uint16_t> Keys;
    std::string Top;
  };
  const TCase cases[] = {
      {{kbDown}, "Line 2"},
      {{kbPgDn}, "Line 16"},  // a page is the height less one row
      {{kbPgDn, kbPgUp}, "Line 1"},
      {{kbCtrlPgDn}, "Line 26"},  // 41 lines, 16 rows
      {{kbDown, kbDown, kbUp}, "Line 2"},
  };
  for (const TCase& c : cases) {
    Run(hcLong, c.Keys);
    EXPECT_EQ(Line(0), c.Top) << screen.Dump();
  }
}

TEST_F(HelpWindowTest, TabScrollsTheSelectedReferenceIntoView) {
  // The only reference is selected but below the window; Tab brings it into view.
  Run(hcLong, {kbTab});
  EXPECT_EQ(Line(15), "Back to start") << screen.Dump();
  EXPECT_EQ(Attr(0, 15), kSelectedRef);
  EXPECT_EQ(Line(0), "Line 26");
}

TEST_F(HelpWindowTest, ContextWithoutTopicShowsTheNoTopicText) {
  THelpTopic own;
  own.AddParagraph("Nothing written here yet.", true);
  struct TCase {
    const THelpTopic* NoTopic;
    std::string Text;
  };
  const TCase cases[] = {
      {&own, "Nothing written here yet."},
      {nullptr, kNoHelpText},
  };
  for (const TCase& c : cases) {
    Run(hcMissing, {}, MakeFile(c.NoTopic));
    EXPECT_EQ(Line(0), c.Text) << screen.Dump();
    EXPECT_EQ(window->Viewer()->SelectedRef(), -1);
  }
}

TEST_F(HelpWindowTest, EscAndTheCloseIconEndTheModalLoop) {
  // Esc is what Run ends with; the close icon ends the loop as well, before the Esc.
  EXPECT_EQ(Run(hcStart, {}), cmCancel);
  EXPECT_EQ(app.IndexOf(window.get()), -1);

  window = std::make_unique<THelpWindow>(MakeFile(), hcStart);
  screen.InjectClick(15 + 2, 3);
  EXPECT_EQ(app.ExecView(window.get()), cmCancel);
  EXPECT_FALSE(screen.QueueEmpty());  // ended by the click, the spare key is left
  EXPECT_EQ(app.IndexOf(window.get()), -1);
}

TEST_F(HelpWindowTest, HelpCommandInsideTheWindowChangesNothing) {
  window = std::make_unique<THelpWindow>(MakeFile(), hcStart);
  screen.InjectCommand(cmHelp);
  screen.InjectKey(kbF1);
  screen.InjectKey(kbEsc);
  EXPECT_EQ(app.ExecView(window.get()), cmCancel);
  EXPECT_EQ(window->Viewer()->Context(), hcStart);
  EXPECT_EQ(Line(0), "Start topic. See Phone book and Long list.");
}

TEST_F(HelpWindowTest, NarrowerWindowWrapsTheTextAgain) {
  window = std::make_unique<THelpWindow>(MakeFile(), hcStart);
  THelpWindow* w = window.release();  // the desktop owns it from here
  Desktop->Insert(w);
  w->GrowTo(22, 18);
  app.Present();
  // The viewer is 20 columns wide now, its text at the window's left edge + 1.
  const int x = w->Origin.X + 1;
  const int y = w->Origin.Y + 1 + Desktop->Origin.Y;
  EXPECT_EQ(screen.Text(x, y, 20), "Start topic. See    ") << screen.Dump();
  // A line does not break inside a reference when a space outside one will do.
  EXPECT_EQ(screen.Text(x, y + 1, 20), "Phone book and      ");
  EXPECT_EQ(screen.Text(x, y + 2, 20), "Long list.          ");
  EXPECT_EQ(screen.AttrAt(x, y + 1), kSelectedRef);
  EXPECT_EQ(screen.AttrAt(x, y + 2), kRef);
}

TEST_F(HelpWindowTest, FitsAScreenSmallerThanItsUsualSize) {
  TMemoryScreen small(40, 12);
  TProgram smallApp(&small);
  smallApp.InitProgram();
  THelpWindow w(MakeFile(), hcStart);
  EXPECT_EQ(w.Size, (TPoint{40, 10}));
}

}  // namespace
}  // namespace tv
