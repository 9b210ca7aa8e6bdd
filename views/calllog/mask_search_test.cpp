#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "models/phonebook/book_entry.h"
#include "views/calllog/book_comment.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/search_window.h"
#include "views/calllog/testing_call_log.h"
#include "vocabulary/program_windows.h"

namespace kalmir {
namespace {

using testing::FixtureRecord;
using testing::TCallLogFixture;
using testing::TFakeBookView;
using testing::WriteRecords;
using namespace tv::literals;

// The call log window on its log; searches are started as the application starts them, by
// posting cmRunMaskSearch, and the dialog is answered with injected keys.
struct MaskSearch : TCallLogFixture {
  ~MaskSearch() override { SearchWindow = nullptr; }

  // Brings the call log forward and posts the search, as the application does.
  void PostSearch() {
    Window->Select();
    View->Select();
    App.PutEvent(tv::CommandEvent(cmRunMaskSearch, tv::evMessage));
  }
  // Posts the search and feeds the dialog the typed text, then these keys.
  void Search(const std::vector<uint16_t>& keys, std::string_view typed = "") {
    PostSearch();
    Screen.InjectText(typed);
    for (uint16_t k : keys) Screen.InjectKey(k);
    Pump();
  }
  void SearchFor(std::string_view mask) {
    // The text is selected when the dialog opens: typing replaces it.
    Search({tv::kbEnter}, mask);
  }
  std::vector<TSearchWindow*> SearchWindows() const {
    std::vector<TSearchWindow*> found;
    tv::Desktop->ForEach([&](tv::TView* v) {
      if (auto* w = dynamic_cast<TSearchWindow*>(v)) found.push_back(w);
    });
    return found;
  }
  // The record numbers of the matches, placeholders left out.
  // Whether view row r begins with text (cp866).
  bool RowStarts(int r, std::string_view text) const {
    return Row(r).substr(0, text.size()) == text;
  }
  std::vector<TCallRecNo> Matches() const {
    std::vector<TCallRecNo> recNos;
    for (int i = 2; i < View->Results->Count(); ++i)
      recNos.push_back(View->Results->AtAs<TCallRef>(i)->RecNo);
    return recNos;
  }
};

TEST_F(MaskSearch, SevenWildcardsListEveryCallNumberedAsInTheCallLog) {
  WriteRecords({TCallRecord{}, TCallRecord{}, FixtureRecord(2),
                MakeCallRecord("50-00-2", "1", "01. 1", " 0:00"),
                MakeCallRecord("", "1", "01. 1", " 0:00"),
                MakeCallRecord("500", "2", "02. 2", " 1:01"), FixtureRecord(6), FixtureRecord(7)});
  Open();
  std::vector<std::string> logRows;
  for (int r = 0; r < 18; ++r) logRows.push_back(Row(r));

  Search({tv::kbEnter});  // the offered "-------"
  EXPECT_EQ(Matches(), (std::vector<TCallRecNo>{2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(SearchWindows().size(), 1u);
  // The search window covers the call log window, its table at the same place on the screen.
  EXPECT_EQ(tv::Desktop->First(), View->ResultsWindow);
  for (int r = 0; r < 18; ++r) EXPECT_EQ(Row(r), logRows[r]) << "row " << r;
}

TEST_F(MaskSearch, SevenDigitsFindThatNumberAndTheShorterOnesThatBeginIt) {
  WriteRecords({TCallRecord{}, TCallRecord{}, MakeCallRecord("5000002", "1", "01. 1", " 0:00"),
                MakeCallRecord("5000003", "1", "01. 1", " 0:00"),
                MakeCallRecord("500", "1", "01. 1", " 0:00"),
                MakeCallRecord("501", "1", "01. 1", " 0:00"),
                MakeCallRecord("50-0002", "1", "01. 1", " 0:00"),
                MakeCallRecord("5000002", "2", "02. 2", " 2:02")});
  Open();
  SearchFor("5000002");
  EXPECT_EQ(Matches(), (std::vector<TCallRecNo>{2, 4, 7}));
  // Rows numbered by the match; each row shows its own call.
  EXPECT_TRUE(RowStarts(2, "     1 │ 5000002 │ 1 │ 01. 1 │  0:00 │"_cp)) << Row(2);
  EXPECT_TRUE(RowStarts(3, "     2 │ 500 │ 1 │ 01. 1 │  0:"_cp)) << Row(3);
  EXPECT_TRUE(RowStarts(4, "     3 │ 5000002 │ 2 │ 02. 2 │  2:02 │"_cp)) << Row(4);
  EXPECT_EQ(Row(5), TCallLogView::EmptyRow());
}

TEST_F(MaskSearch, ALogOfTheTwoLeadingRecordsOnlyGivesNoRows) {
  OpenLog(2);
  Search({tv::kbEnter});
  ASSERT_NE(View->ResultsWindow, nullptr);
  EXPECT_EQ(View->Results->Count(), 2);
  EXPECT_EQ(Row(0), View->HeaderLine().substr(0, 60) + std::string(18, ' '));
  EXPECT_EQ(Row(1), TCallLogView::SeparatorLine());
  for (int r = 2; r < 19; ++r) EXPECT_EQ(Row(r), TCallLogView::EmptyRow()) << "row " << r;
}

TEST_F(MaskSearch, TheWindowIsTheFrontWindowTheIdlePassLooksFor) {
  OpenLog(30);
  SearchFor("500001");
  auto* w = dynamic_cast<TSearchWindow*>(View->ResultsWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SearchWindow, w);
  EXPECT_EQ(w->GetBounds(), tv::TRect(0, 0, 80, 21));
  EXPECT_EQ(w->Title, std::string("Поиск по маске"_cp));
  EXPECT_EQ(w->Number, 3);
  EXPECT_EQ(w->Flags & tv::wfClose, 0);
  EXPECT_EQ(App.GetHelpCtx(), hcSearchWindow);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindFrontWindow, nullptr), w);
  // Records 10 to 19 begin with 500001.
  EXPECT_EQ(Matches().size(), 10u);
  // The user cannot close it.
  Command(tv::cmClose);
  EXPECT_GE(tv::Desktop->IndexOf(w), 0);
  EXPECT_EQ(Screen.Text(0, 1, 6), "╔═════");
}

TEST_F(MaskSearch, RowsAreInTheNormalColourWithTheComment) {
  auto* book = new TFakeBookView;
  book->Book.Insert(new TBookEntry("5000004", std::string("Петров"_cp)));
  tv::Desktop->Insert(book);
  BookOfView = testing::BookOfFakeView;
  OpenLog(10);
  // A marked call under the shown cursor: highlighted in the call log only.
  Key(tv::kbCtrlIns);
  View->CursorRec = 4;
  Key(tv::kbSpace);
  ASSERT_EQ(RowAttr(4), TCallLogView::kCursorAttr);

  SearchFor("-----04");
  BookOfView = nullptr;
  EXPECT_TRUE(RowStarts(2, "     1 │ 5000004 │ 1 │ 05. 3 │  9:05 │ Петров"_cp)) << Row(2);
  for (int r = 0; r < 19; ++r)
    for (int c : {0, 10, 77}) EXPECT_EQ(RowAttr(r, c), 0x1E) << "row " << r << " column " << c;
}

TEST_F(MaskSearch, TheKeysScrollTheResults) {
  OpenLog(40);
  Search({tv::kbEnter, tv::kbCtrlPgDn});
  // 38 matches and 19 rows: the last row shows the last match.
  EXPECT_TRUE(RowStarts(18, "    38 │ 5000039"_cp)) << Row(18);
  Screen.InjectKey(tv::kbCtrlPgUp);
  Screen.InjectKey(tv::kbDown);
  Pump();
  EXPECT_TRUE(RowStarts(2, "     2 │ 5000003"_cp)) << Row(2);
}

TEST_F(MaskSearch, TwoSearchesLeaveOneWindowShowingTheSecond) {
  OpenLog(30);
  SearchFor("-----02");
  tv::TWindow* first = View->ResultsWindow;
  SearchFor("-----13");
  ASSERT_EQ(SearchWindows().size(), 1u);
  EXPECT_NE(SearchWindows()[0], first);
  EXPECT_EQ(SearchWindows()[0], View->ResultsWindow);
  EXPECT_EQ(SearchWindow, View->ResultsWindow);
  EXPECT_EQ(Matches(), (std::vector<TCallRecNo>{13}));
  EXPECT_TRUE(RowStarts(2, "     1 │ 5000013"_cp)) << Row(2);
}

TEST_F(MaskSearch, CancellingTheSecondSearchRemovesTheFirstWindow) {
  OpenLog(30);
  SearchFor("-----02");
  ASSERT_EQ(SearchWindows().size(), 1u);
  Search({tv::kbEsc});
  EXPECT_TRUE(SearchWindows().empty());
  EXPECT_EQ(View->ResultsWindow, nullptr);
  EXPECT_EQ(SearchWindow, nullptr);
  EXPECT_EQ(View->Results->Count(), 0);
  EXPECT_EQ(tv::Desktop->First(), Window);
}

TEST_F(MaskSearch, TheDialogOffersSevenWildcardsEveryTime) {
  OpenLog(30);
  // Screen rows of the open dialog, (20, 9)-(63, 16) on the desktop: title, label and line.
  struct Shown {
    std::string Title, Label, Line;
    uint16_t HelpCtx;
  };
  std::vector<Shown> shown;
  Screen.OnStarved = [&] {
    App.Present();
    shown.push_back({Screen.Text(20, 10, 43), Screen.Text(25, 12, 21), Screen.Text(49, 12, 7),
                     App.GetHelpCtx()});
    Screen.InjectKey(tv::kbEnter);
  };
  // The first search changes the mask to "5", the second opens on the wildcards again and
  // types nothing.
  PostSearch();
  Screen.InjectText("5");
  Pump();
  PostSearch();
  Pump();
  Screen.OnStarved = [] { throw tv::TEventsExhausted(); };
  ASSERT_EQ(shown.size(), 2u);
  for (const Shown& s : shown) {
    EXPECT_NE(s.Title.find(" Поиск "), std::string::npos) << s.Title;
    EXPECT_EQ(s.Label, "Маска номера телефона");
    EXPECT_EQ(s.HelpCtx, hcMaskDialog);
  }
  EXPECT_EQ(shown[0].Line, "5      ");
  EXPECT_EQ(shown[1].Line, "-------");
  EXPECT_EQ(Matches().size(), 28u);
}

// The results list holds 16,378 calls besides its two placeholders.
constexpr int kRoom = tv::TCollection::MaxCollectionSize - 2;

struct TLimitCase {
  int Calls;    // in the log, every one fitting "-------"
  bool Notice;  // a message box says how many were left out
};

struct MaskSearchAtTheLimit : MaskSearch, ::testing::WithParamInterface<TLimitCase> {};

// The words between the sides of the double frame in a screen dump, joined by single blanks.
std::string BoxText(const std::string& dump) {
  const std::string side = "║";
  std::string words, line, word;
  std::istringstream rows(dump);
  while (std::getline(rows, line)) {
    const std::size_t left = line.find(side);
    const std::size_t right = line.rfind(side);
    if (left == right) continue;
    std::istringstream inside(line.substr(left + side.size(), right - left - side.size()));
    while (inside >> word)
      if (word.find("▀") == std::string::npos && word != "▄")
        words += (words.empty() ? "" : " ") + word;
  }
  return words;
}

TEST_P(MaskSearchAtTheLimit, TheWindowShowsTheFirstCallsAndAMessageCountsTheRest) {
  const TLimitCase c = GetParam();
  OpenLog(2 + c.Calls);
  std::vector<std::string> seen;
  Screen.OnStarved = [&] {
    App.Present();
    seen.push_back(Screen.Dump());
    Screen.InjectKey(tv::kbEnter);
  };
  Search({tv::kbEnter});
  Screen.OnStarved = [] { throw tv::TEventsExhausted(); };

  ASSERT_EQ(SearchWindows().size(), 1u);
  const int shown = std::min(c.Calls, kRoom);
  EXPECT_EQ(Matches().size(), static_cast<std::size_t>(shown));
  EXPECT_EQ(Matches().back(), shown + 1);
  EXPECT_TRUE(RowStarts(2, "     1 │ 5000002"_cp)) << Row(2);
  if (!c.Notice) {
    EXPECT_TRUE(seen.empty()) << (seen.empty() ? "" : seen[0]);
    return;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("═ Information ═"), std::string::npos) << seen[0];
  EXPECT_EQ(BoxText(seen[0]),
            "Найдено звонков: " + std::to_string(c.Calls) + ". Показаны первые 16378, остальные " +
                std::to_string(c.Calls - kRoom) + " не поместились в окно. Уточните маску. OK")
      << seen[0];
  // In front of the results window, which is in front again once it is closed.
  EXPECT_NE(seen[0].find("Поиск по маске"), std::string::npos) << seen[0];
  EXPECT_EQ(tv::Desktop->First(), View->ResultsWindow);
}

INSTANTIATE_TEST_SUITE_P(Counts, MaskSearchAtTheLimit,
                         ::testing::Values(TLimitCase{kRoom - 1, false}, TLimitCase{kRoom, false},
                                           TLimitCase{kRoom + 1, true},
                                           TLimitCase{kRoom + 25, true}));

TEST_F(MaskSearch, OkOnAnEmptiedMaskShowsTheMessageAndRunsNoSearch) {
  OpenLog(30);
  std::vector<std::string> seen;
  int starved = 0;
  Screen.OnStarved = [&] {
    App.Present();
    seen.push_back(Screen.Dump());
    // First the message box (closed with Enter), then the dialog again (cancelled).
    Screen.InjectKey(++starved == 1 ? tv::kbEnter : tv::kbEsc);
  };
  // Backspace removes the selected text; Enter asks for OK.
  Search({tv::kbBack, tv::kbEnter});
  Screen.OnStarved = [] { throw tv::TEventsExhausted(); };
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("Поле \"Телефон\" должно быть заполнено"), std::string::npos) << seen[0];
  EXPECT_EQ(seen[1].find("Поле \"Телефон\""), std::string::npos) << seen[1];
  EXPECT_NE(seen[1].find("Маска номера телефона"), std::string::npos) << seen[1];
  EXPECT_TRUE(SearchWindows().empty());
  EXPECT_EQ(View->Results->Count(), 0);
}

}  // namespace
}  // namespace kalmir
