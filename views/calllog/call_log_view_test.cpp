#include "views/calllog/call_log_view.h"

#include <gtest/gtest.h>

#include "models/phonebook/book_entry.h"
#include "tv/core/scroll_bar.h"
#include "tv/core/window.h"
#include "views/calllog/book_comment.h"
#include "views/calllog/testing_call_log.h"
#include "vocabulary/list_cursors.h"
#include "vocabulary/program_windows.h"

namespace kalmir {
namespace {

using testing::FixtureRecord;
using testing::kViewLeft;
using testing::kViewTop;
using testing::TCallLogFixture;
using testing::TFakeBookView;
using testing::WriteRecords;
using namespace tv::literals;

std::string Padded(std::string_view s, std::size_t width = 78) {
  std::string out(s);
  out.resize(width, ' ');
  return out;
}

// The table as the user sees it in cp866: titles, rule and the column lines of empty rows.
const std::string kHeader =
    Padded("   No  │ Телефон │ К │  Дата │ Время │            Примечание"_cp);
const std::string kSeparator(
    "───────┼─────────┼───┼───────┼───────┼────────────────────────────────────────"_cp);
const std::string kEmptyRow(
    "       │         │   │       │       │                                        "_cp);

using CallLogView = TCallLogFixture;

TEST_F(CallLogView, OpensOnTheLastRecords) {
  OpenLog(100);
  EXPECT_EQ(View->Size, (tv::TPoint{78, 18}));
  EXPECT_EQ(View->Delta.Y, 82);
  EXPECT_EQ(View->VScrollBar->Value, 82);
  EXPECT_EQ(View->VScrollBar->Max, 82);
  EXPECT_EQ(View->Limit, (tv::TPoint{78, 100}));
  EXPECT_EQ(ShownNo(2), 83);
  EXPECT_EQ(ShownNo(17), 98);
  EXPECT_EQ(Row(17).substr(9, 7), "5000099");  // the last record
  EXPECT_FALSE(CursorShown);
  EXPECT_FALSE(MarksPresent);
  EXPECT_EQ(View->CursorRec, 0);
}

TEST_F(CallLogView, AShortLogStartsAtTheTopWithEmptyRowsBelow) {
  OpenLog(10);
  EXPECT_EQ(View->Delta.Y, 0);
  EXPECT_EQ(Row(0), kHeader);
  EXPECT_EQ(Row(1), kSeparator);
  EXPECT_EQ(ShownNo(2), 1);
  EXPECT_EQ(Row(2).substr(9, 7), "5000002");
  EXPECT_EQ(ShownNo(9), 8);
  for (int r = 10; r < 18; ++r) EXPECT_EQ(Row(r), kEmptyRow) << "row " << r;
}

TEST_F(CallLogView, ALogOfTwoRecordsShowsNoneButStillTheCursor) {
  OpenLog(2);
  for (int r = 2; r < 18; ++r) EXPECT_EQ(Row(r), kEmptyRow) << "row " << r;
  Key(tv::kbCtrlIns);
  EXPECT_TRUE(CursorShown);
  EXPECT_EQ(View->CursorRec, 9);
  EXPECT_EQ(Row(9), kEmptyRow);
  for (int c : {0, 7, 77}) EXPECT_EQ(RowAttr(9, c), 0x21) << "column " << c;
  EXPECT_EQ(RowAttr(8), 0x1E);
}

struct CallLogComments : TCallLogFixture {
  CallLogComments() { BookOfView = testing::BookOfFakeView; }
  ~CallLogComments() override { BookOfView = nullptr; }
};

TEST_F(CallLogComments, ARowShowsTheFieldsAsStoredAndTheComment) {
  auto* book = new TFakeBookView;
  book->Book.Insert(new TBookEntry("5000002", std::string("Петров"_cp)));
  book->Book.Insert(new TBookEntry("500000", "prefix only"));
  tv::Desktop->Insert(book);
  WriteRecords({TCallRecord{}, TCallRecord{}, MakeCallRecord("5000002", "2", "17.12", "23:59"),
                MakeCallRecord("500000", "1", "05. 3", " 9:05"),
                MakeCallRecord("5000004", "1", "01. 1", " 0:00")});
  Open();
  EXPECT_EQ(View->BookView, book);
  // Separators in columns 8, 18, 22, 30 and 38 (from 1), under those of the header.
  EXPECT_EQ(Row(2), Padded("     1 │ 5000002 │ 2 │ 17.12 │ 23:59 │ Петров "_cp));
  // A six-character number moves the rest of its row one column to the left.
  EXPECT_EQ(Row(3), Padded("     2 │ 500000 │ 1 │ 05. 3 │  9:05 │ prefix only "_cp));
  // No entry for the number: an empty comment.
  EXPECT_EQ(Row(4), Padded("     3 │ 5000004 │ 1 │ 01. 1 │  0:00 │  "_cp));
  for (int r : {0, 1, 2, 5}) EXPECT_EQ(RowAttr(r, 40), 0x1E) << "row " << r;
}

TEST_F(CallLogComments, WithoutAPhoneBookViewCommentsAreEmpty) {
  tv::Desktop->Insert(new TFakeBookView);
  BookOfView = nullptr;
  WriteRecords({TCallRecord{}, TCallRecord{}, MakeCallRecord("5000002", "2", "17.12", "23:59")});
  Open();
  EXPECT_NE(View->BookView, nullptr);
  EXPECT_EQ(BookComment(View->BookView, "5000002"), "");
  EXPECT_EQ(BookComment(nullptr, "5000002"), "");
}

// The cursor keys, from a cursor and scroll position to where both end up. Keys the view
// leaves go on to the scroll bar, which moves the rows: a Delta.Y that changes tells that the
// key was not consumed.
struct KeyCase {
  const char* Name;
  TCallRecNo Count;
  TCallRecNo CursorFrom;
  int DeltaFrom;
  uint16_t Key;
  TCallRecNo CursorTo;
  int DeltaTo;
};

class CallLogKeys : public TCallLogFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CallLogKeys, MoveTheCursorAndTheRows) {
  const KeyCase& k = GetParam();
  OpenLog(k.Count);
  Key(tv::kbCtrlIns);
  View->ScrollTo(0, k.DeltaFrom);
  View->CursorRec = k.CursorFrom;
  View->DrawView();
  Key(k.Key);
  EXPECT_EQ(View->CursorRec, k.CursorTo);
  EXPECT_EQ(View->Delta.Y, k.DeltaTo);
  EXPECT_TRUE(CursorShown);
  const int row = k.CursorTo - View->Delta.Y;
  if (row >= 2 && row < 18) {
    EXPECT_EQ(RowAttr(row), 0x21);
    EXPECT_EQ(ShownNo(row), k.CursorTo - 1);
  }
}

// 100 records: the rows show 18 records from Delta.Y, the data rows Delta.Y + 2 onwards;
// the bar's range is 0..82 and its page 17.
INSTANTIATE_TEST_SUITE_P(
    Table, CallLogKeys,
    ::testing::Values(KeyCase{"UpInsideTheRows", 100, 50, 40, tv::kbUp, 49, 40},
                      KeyCase{"UpFromTheFirstDataRowScrolls", 100, 42, 40, tv::kbUp, 41, 39},
                      KeyCase{"UpAtRecordTwoDoesNothing", 100, 2, 0, tv::kbUp, 2, 0},
                      KeyCase{"DownInsideTheRows", 100, 50, 40, tv::kbDown, 51, 40},
                      KeyCase{"DownFromTheLastRowScrolls", 100, 57, 40, tv::kbDown, 58, 41},
                      KeyCase{"DownAtTheLastRecordDoesNothing", 100, 99, 82, tv::kbDown, 99, 82},
                      KeyCase{"PgDnMovesCursorAndPage", 100, 50, 40, tv::kbPgDn, 67, 57},
                      KeyCase{"PgDnNearTheEndGoesToTheLast", 100, 80, 70, tv::kbPgDn, 99, 82},
                      KeyCase{"PgUpMovesCursorAndPage", 100, 50, 40, tv::kbPgUp, 33, 23},
                      KeyCase{"PgUpFromSizeYLandsOnRecordTwo", 100, 18, 0, tv::kbPgUp, 2, 0},
                      KeyCase{"CtrlPgDnToTheLastRecord", 100, 50, 40, tv::kbCtrlPgDn, 99, 82},
                      KeyCase{"CtrlPgUpToRecordTwo", 100, 50, 40, tv::kbCtrlPgUp, 2, 0},
                      KeyCase{"CtrlInsAgainKeepsTheCursor", 100, 50, 40, tv::kbCtrlIns, 50, 40}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.Name); });

TEST_F(CallLogView, WithTheCursorHiddenTheKeysOnlyScroll) {
  OpenLog(100);
  View->CursorRec = 50;
  Key(tv::kbUp);
  EXPECT_EQ(View->Delta.Y, 81);
  Key(tv::kbCtrlPgUp);
  EXPECT_EQ(View->Delta.Y, 0);
  Key(tv::kbPgDn);
  EXPECT_EQ(View->Delta.Y, 17);
  EXPECT_EQ(View->CursorRec, 50);
  EXPECT_FALSE(CursorShown);
}

TEST_F(CallLogView, ShowCursorPutsItOnTheMiddleRow) {
  OpenLog(100);
  Command(cmShowCursor);
  EXPECT_TRUE(CursorShown);
  EXPECT_EQ(View->CursorRec, 82 + 9);
  EXPECT_EQ(ShownNo(9), 90);
  EXPECT_EQ(RowAttr(9, 77), 0x21);
  EXPECT_EQ(RowAttr(8, 77), 0x1E);
  // Scrolling with the bar leaves the cursor on its record, out of sight.
  View->VScrollBar->SetValue(0);
  Pump();
  EXPECT_EQ(View->CursorRec, 91);
  for (int r = 2; r < 18; ++r) EXPECT_EQ(RowAttr(r), 0x1E);
}

TEST_F(CallLogView, MarkedRowsAndTheCursorRowHaveTheirColours) {
  OpenLog(100);
  Key(tv::kbCtrlIns);  // record 91 on row 9
  Key(tv::kbSpace);
  Key(tv::kbDown);
  Key(tv::kbDown);
  Key(tv::kbSpace);  // record 93
  Key(tv::kbDown);
  ASSERT_EQ(MarkCount(), 2);
  EXPECT_EQ(MarkAt(0), 91);
  EXPECT_EQ(MarkAt(1), 93);
  EXPECT_EQ(MarkedList->AtAs<TCallRef>(1)->Number, "5000093");
  EXPECT_TRUE(MarksPresent);
  for (int c : {0, 40, 77}) {
    EXPECT_EQ(RowAttr(9, c), 0x71);
    EXPECT_EQ(RowAttr(11, c), 0x71);
    EXPECT_EQ(RowAttr(12, c), 0x21);
    EXPECT_EQ(RowAttr(10, c), 0x1E);
  }
  // Marked and under the cursor: the cursor's colour.
  Key(tv::kbUp);
  EXPECT_EQ(RowAttr(11), 0x21);
  EXPECT_EQ(RowAttr(12), 0x1E);
}

TEST_F(CallLogView, SpaceTwiceMarksTheRecordTwice) {
  OpenLog(100);
  Key(tv::kbCtrlIns);
  Key(tv::kbSpace);
  Key(tv::kbSpace);
  ASSERT_EQ(MarkCount(), 2);
  EXPECT_EQ(MarkAt(0), MarkAt(1));
  EXPECT_TRUE(View->IsMarked(91));
  EXPECT_FALSE(View->IsMarked(92));
}

// Hidden by Ctrl-Del, the cursor keeps its record; Space and cmMark still mark nothing.
TEST_F(CallLogView, WithTheCursorHiddenSpaceMarksNothing) {
  OpenLog(100);
  Key(tv::kbCtrlIns);
  Key(tv::kbCtrlDel);
  ASSERT_FALSE(CursorShown);
  ASSERT_EQ(View->CursorRec, 91);
  Key(tv::kbSpace);
  Command(cmMark);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_FALSE(MarksPresent);
  for (int r = 2; r < 18; ++r) EXPECT_EQ(RowAttr(r), 0x1E) << "row " << r;
}

// A log that starts empty: the first two calls appended are the leading records and stay
// out of sight; the third is the first row, numbered 1.
TEST_F(CallLogView, AnEmptyLogShowsItsThirdCallAsTheFirst) {
  WriteRecords({});
  Open();
  const char* numbers[] = {"5000010", "5000011", "5000012"};
  for (int k = 0; k < 3; ++k) {
    CallLogFile.AppendRecord(MakeCallRecord(numbers[k], "1", "05. 3", " 9:05"));
    tv::Message(tv::Desktop, tv::evBroadcast, cmRefreshCallLog, nullptr);
    Pump();
    EXPECT_EQ(View->Limit.Y, k + 1);
    if (k < 2) {
      EXPECT_EQ(Row(2), kEmptyRow) << "after call " << k + 1;
    }
  }
  EXPECT_EQ(ShownNo(2), 1);
  EXPECT_EQ(Row(2).substr(9, 7), "5000012");
  for (int r = 3; r < 18; ++r) EXPECT_EQ(Row(r), kEmptyRow) << "row " << r;
}

TEST_F(CallLogView, MarkingNeedsTheCursorOnARecord) {
  OpenLog(2);
  Key(tv::kbSpace);
  Command(cmMark);
  EXPECT_EQ(MarkCount(), 0);
  Key(tv::kbCtrlIns);  // on an empty row
  Key(tv::kbSpace);
  // Paging on a log without calls puts the cursor on record 1, which is not shown.
  Key(tv::kbPgDn);
  EXPECT_EQ(View->CursorRec, 1);
  Key(tv::kbSpace);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_FALSE(MarksPresent);
}

TEST_F(CallLogView, ClearMarksHidesTheCursorAndEmptiesTheList) {
  OpenLog(100);
  Key(tv::kbCtrlIns);
  Command(cmMark);
  ASSERT_EQ(MarkCount(), 1);
  Key(tv::kbCtrlDel);
  EXPECT_FALSE(CursorShown);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_FALSE(MarksPresent);
  EXPECT_EQ(RowAttr(9), 0x1E);
}

TEST_F(CallLogView, CtrlDelWithTheCursorHiddenStillClears) {
  OpenLog(100);
  Click(5, tv::mbLeftButton);
  ASSERT_EQ(MarkCount(), 1);
  ASSERT_FALSE(CursorShown);
  Key(tv::kbCtrlDel);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_FALSE(MarksPresent);
  Click(6, tv::mbLeftButton);
  Command(cmUnmarkAll);
  EXPECT_EQ(MarkCount(), 0);
}

TEST_F(CallLogView, ALeftPressMarksItsRowAndLeavesTheCursor) {
  OpenLog(100);
  Key(tv::kbCtrlIns);
  Click(4, tv::mbLeftButton);
  Click(4, tv::mbLeftButton);
  ASSERT_EQ(MarkCount(), 2);
  EXPECT_EQ(MarkAt(0), 86);
  EXPECT_EQ(View->CursorRec, 91);
  EXPECT_EQ(RowAttr(4, 60), 0x71);
}

TEST_F(CallLogView, PressesOnTheHeaderOrBelowTheLastRecordMarkNothing) {
  OpenLog(10);
  for (int r : {0, 1, 10, 17}) Click(r, tv::mbLeftButton);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_FALSE(MarksPresent);
}

TEST_F(CallLogView, ARightPressClearsTheMarksButNotTheCursor) {
  OpenLog(100);
  Key(tv::kbCtrlIns);
  Key(tv::kbSpace);
  Click(3, tv::mbLeftButton);
  Click(0, tv::mbRightButton);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_FALSE(MarksPresent);
  EXPECT_TRUE(CursorShown);
  EXPECT_EQ(View->CursorRec, 91);
}

TEST_F(CallLogView, ADoubleClickLeavesOneMarkAndAsksForTheTransfer) {
  OpenLog(100);
  Click(3, tv::mbLeftButton);
  Click(5, tv::mbLeftButton);
  App.Commands.clear();
  Click(7, tv::mbLeftButton, /*dbl=*/true);
  ASSERT_EQ(MarkCount(), 1);
  EXPECT_EQ(MarkAt(0), 89);
  EXPECT_EQ(MarkedList->AtAs<TCallRef>(0)->Number, "5000089");
  EXPECT_TRUE(MarksPresent);
  EXPECT_EQ(App.Commands, std::vector<uint16_t>{cmTransfer});
}

TEST_F(CallLogView, ADoubleClickOnTheHeaderOrAnEmptyRowOnlyConsumes) {
  OpenLog(10);
  Click(4, tv::mbLeftButton);
  App.Commands.clear();
  for (int r : {0, 12}) {
    tv::TEvent e =
        tv::MouseEvent(tv::evMouseDown, {kViewLeft + 5, kViewTop + r}, tv::mbLeftButton, true);
    View->HandleEvent(e);
    EXPECT_EQ(e.What, tv::evNothing) << "row " << r;
  }
  Pump();
  EXPECT_EQ(MarkCount(), 1);
  EXPECT_TRUE(App.Commands.empty());
}

TEST_F(CallLogView, RefreshAfterAnAppendExtendsTheRangeWithoutMovingTheView) {
  OpenLog(100);
  Key(tv::kbCtrlIns);
  WriteRecords({FixtureRecord(100), FixtureRecord(101), FixtureRecord(102)}, /*append=*/true);
  tv::Message(tv::Desktop, tv::evBroadcast, cmRefreshCallLog, nullptr);
  Pump();
  EXPECT_EQ(View->Limit.Y, 103);
  EXPECT_EQ(View->VScrollBar->Max, 85);
  EXPECT_EQ(View->Delta.Y, 82);
  EXPECT_EQ(View->CursorRec, 91);
  Key(tv::kbCtrlPgDn);
  EXPECT_EQ(View->CursorRec, 102);
  EXPECT_EQ(View->Delta.Y, 85);
  EXPECT_EQ(ShownNo(17), 101);
}

TEST_F(CallLogView, AnswersTheBroadcastsThatFindIt) {
  OpenLog(10);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindCallLogView, nullptr), View);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmRefreshCallLog, nullptr), View);
}

TEST_F(CallLogView, ThePostedMaskSearchReplacesThePreviousResults) {
  OpenLog(10);
  auto* old = new tv::TWindow(tv::TRect(0, 0, 80, 21), "old", 3);
  tv::Desktop->InsertWindow(old);
  View->ResultsWindow = old;
  SearchWindow = old;
  View->Results->Insert(new TCallRef(0, ""));
  tv::TEvent e = tv::CommandEvent(cmRunMaskSearch, tv::evMessage);
  Screen.InjectKey(tv::kbEsc);  // the new search's dialog is cancelled
  View->HandleEvent(e);
  EXPECT_EQ(e.What, tv::evNothing);
  Pump();
  EXPECT_EQ(View->Results->Count(), 0);
  EXPECT_EQ(View->ResultsWindow, nullptr);
  EXPECT_EQ(SearchWindow, nullptr);
  EXPECT_LT(tv::Desktop->IndexOf(old), 0);
}

TEST_F(CallLogView, TheDestructorClosesTheLog) {
  OpenLog(10);
  ASSERT_TRUE(CallLogFile.IsOpen());
  tv::Desktop->Delete(Window);
  delete Window;
  EXPECT_FALSE(CallLogFile.IsOpen());
}

// Past the 32767 records of a 16-bit record number.
TEST_F(CallLogView, ALogOfFortyThousandRecordsKeepsWorking) {
  OpenLog(40000);
  EXPECT_EQ(View->Delta.Y, 40000 - 18);
  EXPECT_EQ(ShownNo(17), 39998);
  EXPECT_EQ(Row(17).substr(9, 7), "5039999");
  Key(tv::kbCtrlIns);
  EXPECT_EQ(View->CursorRec, 39982 + 9);
  Key(tv::kbSpace);
  Click(17, tv::mbLeftButton);
  ASSERT_EQ(MarkCount(), 2);
  EXPECT_EQ(MarkAt(0), 39991);
  EXPECT_EQ(MarkAt(1), 39999);
  EXPECT_EQ(RowAttr(17), 0x71);
  Key(tv::kbCtrlPgUp);
  EXPECT_EQ(View->CursorRec, 2);
  EXPECT_EQ(View->Delta.Y, 0);
  Key(tv::kbCtrlPgDn);
  EXPECT_EQ(View->CursorRec, 39999);
  EXPECT_EQ(View->Delta.Y, 39982);
  EXPECT_EQ(RowAttr(17), 0x21);
  for (int i = 0; i < 3; ++i) Key(tv::kbPgUp);
  EXPECT_EQ(View->CursorRec, 39999 - 3 * 17);
  EXPECT_EQ(ShownNo(17), 39998 - 3 * 17);
}

}  // namespace
}  // namespace kalmir
