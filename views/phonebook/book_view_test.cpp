#include "views/phonebook/book_view.h"

#include <gtest/gtest.h>

#include "tv/core/scroll_bar.h"
#include "views/phonebook/testing_book.h"
#include "vocabulary/list_cursors.h"
#include "vocabulary/program_windows.h"

namespace kalmir {
namespace {

using testing::TBookFixture;
using namespace tv::literals;

const std::string kTitleRow = [] {
  std::string s(" Телефон │              Примечание"_cp);
  s.resize(testing::kViewWidth, ' ');
  return s;
}();
const std::string kRuleRow("─────────┼─────────────────────────────────────────"_cp);
const std::string kEmptyRow("         │                                         "_cp);

std::string Padded(std::string s) {
  s.resize(testing::kViewWidth, ' ');
  return s;
}

using BookView = TBookFixture;

TEST_F(BookView, DrawsTheHeaderAndTheEntriesFromTheThirdOn) {
  OpenBook(5);
  EXPECT_EQ(View->Size, (tv::TPoint{51, 19}));
  EXPECT_EQ(View->Limit, (tv::TPoint{40, 5}));
  EXPECT_EQ(Row(0), kTitleRow);
  EXPECT_EQ(Row(1), kRuleRow);
  // Row r shows entry Delta.Y + r: the two leading entries stay hidden.
  EXPECT_EQ(Row(2), Padded(std::string(" 5000002 │ c2 "_cp)));
  EXPECT_EQ(Row(4), Padded(std::string(" 5000004 │ c4 "_cp)));
  for (int r = 5; r < 19; ++r) EXPECT_EQ(Row(r), kEmptyRow) << "row " << r;
  for (int r : {0, 1, 2, 18}) EXPECT_EQ(RowAttr(r, 50), NormalAttr()) << "row " << r;
}

TEST_F(BookView, AFullRowFillsTheWidthALongerOneIsCutAndAShortNumberShiftsTheColumn) {
  Open({{"", ""}, {" ", ""}, {"12", "short"}, {"5000003", std::string(39, 'y')}});
  EXPECT_EQ(Row(2), Padded(std::string(" 12 │ short "_cp)));
  EXPECT_EQ(Row(3), std::string(" 5000003 │ "_cp) + std::string(39, 'y') + " ");
  // Longer entries come only from memory: the file holds at most 39 comment characters.
  View->Book->Insert(new TBookEntry("5000004", std::string(45, 'x')));
  View->DrawView();
  Pump();
  EXPECT_EQ(Row(4), std::string(" 5000004 │ "_cp) + std::string(40, 'x'));
}

TEST_F(BookView, TwoEntriesOrFewerShowOnlyTheHeaderAndTheCursorStaysHidden) {
  for (int count : {0, 1, 2}) {
    SCOPED_TRACE(count);
    OpenBook(count);
    for (int r = 2; r < 19; ++r) EXPECT_EQ(Row(r), kEmptyRow) << "row " << r;
    Key(tv::kbCtrlIns);
    // With any entry at all the cursor goes to entry 2, which does not exist: the drawing
    // hides it again. Without entries it is not even shown.
    EXPECT_FALSE(BookCursorShown);
    EXPECT_EQ(View->Current, count > 0 ? 2 : 0);
    Window->Close();
    tv::DestroyClosedWindows();
    delete CallLog;
  }
}

TEST_F(BookView, ShowingTheCursorOnAScrolledListTakesTheFirstListRow) {
  OpenBook(60);
  ScrollTo(10);
  Command(cmShowCursor);
  EXPECT_TRUE(BookCursorShown);
  EXPECT_EQ(View->Current, 12);
  EXPECT_EQ(Row(2), Padded(std::string(" 5000012 │ c12 "_cp)));
  for (int c : {0, 20, 50}) EXPECT_EQ(RowAttr(2, c), 0x78) << "column " << c;
  EXPECT_EQ(RowAttr(3), NormalAttr());
  // A second request while it is shown leaves it where it is.
  Key(tv::kbDown);
  Key(tv::kbCtrlIns);
  EXPECT_EQ(View->Current, 13);
}

TEST_F(BookView, HidingTheCursorByKeyCommandAndRightPress) {
  OpenBook(10);
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    Key(tv::kbCtrlIns);
    ASSERT_TRUE(BookCursorShown);
    if (way == 0) Key(tv::kbCtrlDel);
    if (way == 1) Command(cmUnmarkAll);
    if (way == 2) Click(12, tv::mbRightButton);  // an empty row will do
    EXPECT_FALSE(BookCursorShown);
    EXPECT_EQ(RowAttr(2), NormalAttr());
  }
  EXPECT_EQ(View->Current, 0);  // the right press puts it back to 0
}

// The cursor keys, from a cursor and scroll position to where both end up. The scroll bar
// moves the rows for the keys the view leaves, so a Delta.Y that changes tells that the key
// went on.
struct KeyCase {
  const char* Name;
  int Count;
  int CurrentFrom;
  int DeltaFrom;
  uint16_t Key;
  int CurrentTo;
  int DeltaTo;
};

void PrintTo(const KeyCase& k, std::ostream* os) { *os << k.Name; }

class BookViewKeys : public TBookFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(BookViewKeys, MoveTheCursorAndTheRows) {
  const KeyCase& k = GetParam();
  OpenBook(k.Count);
  ScrollTo(k.DeltaFrom);
  ASSERT_EQ(View->Delta.Y, k.DeltaFrom);
  Key(tv::kbCtrlIns);
  View->Current = k.CurrentFrom;
  Key(k.Key);
  EXPECT_EQ(View->Current, k.CurrentTo);
  EXPECT_EQ(View->Delta.Y, k.DeltaTo);
  EXPECT_TRUE(BookCursorShown);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BookViewKeys,
    ::testing::Values(
        KeyCase{"UpInsideTheList", 60, 15, 10, tv::kbUp, 14, 10},
        KeyCase{"UpOnTheFirstListRowScrollsBackOneRow", 60, 12, 10, tv::kbUp, 11, 9},
        KeyCase{"UpAtEntryTwoStays", 60, 2, 0, tv::kbUp, 2, 0},
        KeyCase{"DownInsideTheList", 60, 15, 10, tv::kbDown, 16, 10},
        KeyCase{"DownOnTheLastRowScrollsForwardOneRow", 60, 28, 10, tv::kbDown, 29, 11},
        KeyCase{"DownAtTheLastEntryStaysAndTheBarTriesToScroll", 60, 59, 41, tv::kbDown, 59, 41},
        KeyCase{"PgUpFromFiveLandsOnTwo", 60, 5, 0, tv::kbPgUp, 2, 0},
        KeyCase{"PgUpByAPage", 60, 40, 30, tv::kbPgUp, 22, 12},
        KeyCase{"PgDnByAPage", 60, 20, 10, tv::kbPgDn, 38, 28},
        KeyCase{"PgDnNearTheEndGoesToTheLast", 60, 45, 30, tv::kbPgDn, 59, 41},
        KeyCase{"CtrlPgDnGoesToTheLast", 60, 20, 10, tv::kbCtrlPgDn, 59, 41},
        KeyCase{"CtrlPgUpGoesToTwo", 60, 40, 30, tv::kbCtrlPgUp, 2, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BookView, WhileTheCursorIsHiddenTheKeysOnlyScroll) {
  OpenBook(60);
  Key(tv::kbPgDn);
  EXPECT_EQ(View->Delta.Y, 18);
  Key(tv::kbDown);
  EXPECT_EQ(View->Delta.Y, 19);
  EXPECT_FALSE(BookCursorShown);
  EXPECT_EQ(View->Current, 0);
}

TEST_F(BookView, ALeftPressOnAnEntryPutsTheCursorThereAndNowhereElse) {
  OpenBook(6);
  Click(0, tv::mbLeftButton);  // header
  Click(1, tv::mbLeftButton);  // rule
  Click(6, tv::mbLeftButton);  // below the last entry
  EXPECT_FALSE(BookCursorShown);
  Click(4, tv::mbLeftButton);
  EXPECT_TRUE(BookCursorShown);
  EXPECT_EQ(View->Current, 4);
  EXPECT_EQ(RowAttr(4), 0x78);
  Click(1, tv::mbLeftButton);
  EXPECT_EQ(View->Current, 4);
}

TEST_F(BookView, ThePressThatSelectsTheWindowDoesNothingElse) {
  OpenBook(6);
  auto* other = new tv::TWindow(tv::TRect(0, 0, 10, 5), "x", 3);
  tv::Desktop->InsertWindow(other);
  Pump();
  Click(4, tv::mbLeftButton);
  EXPECT_TRUE(Window->GetState(tv::sfSelected));
  EXPECT_FALSE(BookCursorShown);
}

TEST_F(BookView, DeletingTheLastEntryUnderTheCursorHidesIt) {
  OpenBook(6);
  Click(5, tv::mbLeftButton);
  ASSERT_EQ(View->Current, 5);
  Command(cmDeleteRecord);
  EXPECT_EQ(View->Book->Count(), 5);
  EXPECT_FALSE(BookCursorShown);
  EXPECT_EQ(Row(5), kEmptyRow);
  EXPECT_EQ(RowAttr(4), NormalAttr());
}

TEST_F(BookView, AnswersTheFindBroadcastAndLendsItsBookToTheCallLog) {
  OpenBook(4);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindBookView, nullptr), View);
  ASSERT_NE(BookOfView, nullptr);
  EXPECT_EQ(BookOfView(View), View->Book);
  EXPECT_EQ(BookOfView(Window), nullptr);
  // A view that has gone lends nothing, whatever pointer the asker kept.
  tv::TView* gone = View;
  Window->Close();
  tv::DestroyClosedWindows();
  EXPECT_EQ(BookOfView(gone), nullptr);
}

// A book read anew: the cursor stays on its number, in the same row of the window, wherever
// the number now stands; a number that is gone leaves it on the entry in its place; a book
// with no entry to show hides it. The call log is told each time.
TEST_F(BookView, ABookTakenAnewKeepsTheCursorOnItsNumberInItsRow) {
  const struct {
    const char* What;
    int Before;         // entries before 5000030 that the new book adds
    bool Gone;          // the new book lacks 5000030
    int Count;          // entries of the fixture the new book keeps
    const char* Under;  // the number under the cursor afterwards ("" hidden)
    int Row;            // its view row
  } cases[] = {
      {"three entries come before it", 3, false, 60, "5000030", 3},
      {"nothing moved", 0, false, 60, "5000030", 3},
      {"it is gone", 0, true, 60, "5000031", 3},
      {"the list ends near it", 0, false, 31, "5000030", 18},
      {"only the leading entries", 0, false, 2, "", -1},
  };
  const auto bookOf = [](int count, bool gone, int before) {
    auto* book = new TBookCollection(70, 5);
    for (const auto& [phone, comment] : testing::FixtureEntries(count))
      if (!(gone && phone == "5000030")) book->Insert(new TBookEntry(phone, comment));
    for (int k = 0; k < before; ++k)
      book->Insert(new TBookEntry("4" + std::to_string(100000 + k), "new"));
    return book;
  };
  OpenBook(60);
  for (const auto& c : cases) {
    View->TakeBook(bookOf(60, false, 0));
    Key(tv::kbCtrlDel);
    ScrollTo(27);
    Command(cmShowCursor);
    Key(tv::kbDown);
    ASSERT_EQ(View->CursorPhone(), "5000030") << c.What;
    ASSERT_EQ(RowAttr(3), 0x78) << c.What;
    const int refreshes = CallLog->Refreshes;
    View->TakeBook(bookOf(c.Count, c.Gone, c.Before));
    Pump();
    EXPECT_EQ(View->CursorPhone(), c.Under) << c.What;
    EXPECT_EQ(BookCursorShown, c.Row >= 0) << c.What;
    if (c.Row >= 0) {
      EXPECT_EQ(Row(c.Row).substr(0, 8), std::string(" ") + c.Under) << c.What;
      EXPECT_EQ(RowAttr(c.Row), 0x78) << c.What;
    }
    EXPECT_GT(CallLog->Refreshes, refreshes) << c.What;
  }
}

}  // namespace
}  // namespace kalmir
