#include "views/phonebook/book_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tv/core/frame.h"
#include "tv/core/scroll_bar.h"
#include "views/phonebook/testing_book.h"
#include "vocabulary/list_cursors.h"

namespace kalmir {
namespace {

using testing::TBookFixture;
using testing::TEntries;
using namespace tv::literals;

using BookWindow = TBookFixture;

TEST_F(BookWindow, StandsWhereTheApplicationPutsItAndCanOnlyBeMoved) {
  OpenBook(4);
  EXPECT_EQ(Window->GetBounds(), tv::TRect(20, 1, 73, 22));
  EXPECT_EQ(Window->Flags, tv::wfMove);
  EXPECT_EQ(Window->Number, 2);
  EXPECT_EQ(View->GetBounds(), tv::TRect(1, 1, 52, 20));
  EXPECT_EQ(View->HelpCtx, hcBookView);
  EXPECT_NE(Screen.Text(20, 2, 53).find("Записная книжка"), std::string::npos);
  Command(tv::cmClose);
  Command(tv::cmZoom);
  EXPECT_EQ(Window->Owner, tv::Desktop);
  EXPECT_EQ(Window->GetBounds(), tv::TRect(20, 1, 73, 22));
}

TEST_F(BookWindow, ItsListAndPassiveFrameTakeTheDesktopColour) {
  OpenBook(4);
  EXPECT_EQ(Window->GetPalette(), std::string_view("\x01\x11\x12\x13\x14\x01\x16\x17", 8));
  EXPECT_EQ(RowAttr(5), NormalAttr());
  tv::Desktop->InsertWindow(new tv::TWindow(tv::TRect(0, 0, 10, 5), "x", 3));
  Pump();
  EXPECT_EQ(Screen.AttrAt(72, 12), NormalAttr());  // the passive frame's right edge
}

TEST_F(BookWindow, AnswersFindBookAndFindFrontWindow) {
  OpenBook(4);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindBook, nullptr), Window);
  EXPECT_EQ(tv::Message(tv::Desktop, tv::evBroadcast, cmFindFrontWindow, nullptr), Window);
}

// --- record commands ---

// Types into the record dialog, which opens with Cancel focused: the number (replacing what
// it held), the comment (the same), then OK.
void FillDialog(tv::TMemoryScreen& screen, std::string_view number, std::string_view comment) {
  screen.InjectKey(tv::kbTab);
  screen.InjectText(number);
  screen.InjectKey(tv::kbTab);
  screen.InjectText(comment);
  screen.InjectKey(tv::kbEnter);
}

TEST_F(BookWindow, NewRecordAddsAnEntryWithOrWithoutTheCursor) {
  OpenBook(4);
  Screen.InjectCommand(cmNewRecord);
  FillDialog(Screen, "123", std::string("Петров"_cp));
  Pump();
  EXPECT_EQ(CommentOf("123    "), std::string("Петров"_cp));
  EXPECT_TRUE(BookModified);
  EXPECT_EQ(CallLog->Refreshes, 1);
  EXPECT_EQ(View->Limit.Y, 5);
  EXPECT_EQ(Row(2), std::string(" 123     │ Петров "_cp) + std::string(33, ' '));
}

TEST_F(BookWindow, ANewRecordOnAnExistingNumberReplacesItsEntry) {
  OpenBook(5);
  View->Book->AtDelete(4);  // keep the test's numbers apart from the fixture's
  Screen.InjectCommand(cmNewRecord);
  FillDialog(Screen, "5000003", "new");
  Pump();
  EXPECT_EQ(View->Book->Count(), 4);
  EXPECT_EQ(CommentOf("5000003"), "new");
}

TEST_F(BookWindow, ACancelledDialogChangesNothing) {
  OpenBook(4);
  Screen.InjectCommand(cmNewRecord);
  Screen.InjectKey(tv::kbEsc);
  Pump();
  EXPECT_EQ(View->Book->Count(), 4);
  EXPECT_FALSE(BookModified);
  EXPECT_EQ(CallLog->Refreshes, 0);
}

TEST_F(BookWindow, DeleteAndEditWithTheCursorHiddenDoNothing) {
  OpenBook(5);
  Command(cmDeleteRecord);
  Command(cmEditRecord);  // a dialog would wait for keys that never come
  EXPECT_EQ(View->Book->Count(), 5);
  EXPECT_FALSE(BookModified);
  EXPECT_EQ(CallLog->Refreshes, 0);
}

TEST_F(BookWindow, DeleteRemovesTheEntryUnderTheCursorAndTheCursorStaysOnTheNext) {
  OpenBook(6);
  Click(3, tv::mbLeftButton);
  Key(tv::kbDel);  // not a key of the view: only the command deletes
  ASSERT_EQ(View->Book->Count(), 6);
  Command(cmDeleteRecord);
  EXPECT_EQ(CommentOf("5000003"), "<none>");
  EXPECT_EQ(View->Current, 3);
  EXPECT_TRUE(BookCursorShown);
  EXPECT_EQ(Row(3).substr(0, 9), " 5000004 ");
  EXPECT_EQ(RowAttr(3), 0x78);
  EXPECT_EQ(View->Limit.Y, 5);
  EXPECT_TRUE(BookModified);
  EXPECT_EQ(CallLog->Refreshes, 1);
}

TEST_F(BookWindow, EditShowsTheEntryAndPutsTheChangedOneInItsPlace) {
  OpenBook(6);
  Click(3, tv::mbLeftButton);
  Screen.InjectCommand(cmEditRecord);
  FillDialog(Screen, "5000009", "moved");
  Pump();
  EXPECT_EQ(CommentOf("5000003"), "<none>");
  EXPECT_EQ(CommentOf("5000009"), "moved");
  EXPECT_EQ(View->Book->Count(), 6);
  // The cursor keeps its index, so it now stands on the entry that moved up.
  EXPECT_EQ(View->Current, 3);
  EXPECT_EQ(Row(3).substr(0, 9), " 5000004 ");
  EXPECT_TRUE(BookModified);
  EXPECT_EQ(CallLog->Refreshes, 1);
}

TEST_F(BookWindow, EditOntoAnotherEntrysNumberLeavesOneEntryWithTheEditedComment) {
  OpenBook(6);
  Click(3, tv::mbLeftButton);
  Screen.InjectCommand(cmEditRecord);
  FillDialog(Screen, "5000005", "edited");
  Pump();
  EXPECT_EQ(View->Book->Count(), 5);
  EXPECT_EQ(CommentOf("5000003"), "<none>");
  EXPECT_EQ(CommentOf("5000005"), "edited");
}

TEST_F(BookWindow, EditStartsFromTheEntryAsItStands) {
  OpenBook(6);
  Click(4, tv::mbLeftButton);
  // Only the comment is retyped; the number stays as the dialog showed it.
  Screen.InjectCommand(cmEditRecord);
  Screen.InjectKey(tv::kbTab);
  Screen.InjectKey(tv::kbTab);
  Screen.InjectText("x");
  Screen.InjectKey(tv::kbEnter);
  Pump();
  EXPECT_EQ(CommentOf("5000004"), "x");
  EXPECT_EQ(View->Book->Count(), 6);
}

TEST_F(BookWindow, ADoubleClickEditsTheEntryClicked) {
  OpenBook(6);
  Screen.InjectClick(testing::kViewLeft + 3, testing::kViewTop + 5, tv::mbLeftButton, true);
  FillDialog(Screen, "7777777", "by mouse");
  Pump();
  EXPECT_EQ(CommentOf("5000005"), "<none>");
  EXPECT_EQ(CommentOf("7777777"), "by mouse");
}

// --- transfer of marked numbers ---

void Transfer() {
  tv::Message(tv::Message(tv::Desktop, tv::evBroadcast, cmFindBook, nullptr), tv::evMessage,
              cmDoTransfer, nullptr);
}

TEST_F(BookWindow, WithoutThePromptNewNumbersComeWithASpaceAndKnownOnesKeepTheirComment) {
  OpenBook(4);
  Mark("5000010");
  Mark("5000003");
  Mark("5000011");
  Transfer();
  Pump();
  EXPECT_EQ(CommentOf("5000010"), " ");
  EXPECT_EQ(CommentOf("5000003"), "c3");
  EXPECT_EQ(CommentOf("5000011"), " ");
  EXPECT_EQ(View->Book->Count(), 6);
  EXPECT_EQ(View->Limit.Y, 6);
  EXPECT_EQ(MarkedList->Count(), 0);
  EXPECT_FALSE(MarksPresent);
  EXPECT_TRUE(BookModified);
  EXPECT_EQ(CallLog->Refreshes, 1);
  EXPECT_EQ(Row(5).substr(0, 9), " 5000011 ");
}

TEST_F(BookWindow, ATransferSetsBookModifiedEvenWhenNothingIsNew) {
  for (bool marks : {true, false}) {
    SCOPED_TRACE(marks);
    OpenBook(4);
    BookModified = false;
    if (marks) Mark("5000002");
    Transfer();
    EXPECT_EQ(View->Book->Count(), 4);
    EXPECT_TRUE(BookModified);
    EXPECT_FALSE(MarksPresent);
    EXPECT_EQ(CallLog->Refreshes, 1);
    Window->Close();
    tv::DestroyClosedWindows();
    delete CallLog;
  }
}

TEST_F(BookWindow, MarksAreIgnoredWhileMarksPresentIsClearButStillEmptied) {
  OpenBook(4);
  Mark("5000010");
  MarksPresent = false;
  Transfer();
  EXPECT_EQ(CommentOf("5000010"), "<none>");
  EXPECT_EQ(MarkedList->Count(), 0);
}

TEST_F(BookWindow, ANumberMarkedTwiceEndsUpOnce) {
  OpenBook(4);
  Mark("5000010");
  Mark("5000010");
  Transfer();
  EXPECT_EQ(View->Book->Count(), 5);
  EXPECT_EQ(CommentOf("5000010"), " ");
}

// The prompt: the dialog opens for each marked number with the number filled in and the
// comment empty.
struct PromptCase {
  const char* Name;
  std::vector<std::string> Marks;
  // Per prompt: the comment to type, "" to cancel; a number to type over the marked one.
  std::vector<std::pair<std::string, std::string>> Answers;  // (number, comment)
  TEntries Expected;                                         // beyond the fixture's four entries
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.Name; }

class BookWindowPrompt : public TBookFixture, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(BookWindowPrompt, TakesTheAnswersAndTheMarkedNumbers) {
  const PromptCase& c = GetParam();
  OpenBook(4);
  Settings.Options = kOptionAskComment;
  for (const std::string& m : c.Marks) Mark(m);
  for (const auto& [number, comment] : c.Answers) {
    if (comment.empty()) {
      Screen.InjectKey(tv::kbEsc);
      continue;
    }
    if (!number.empty()) {
      Screen.InjectKey(tv::kbTab);
      Screen.InjectText(number);
    } else {
      Screen.InjectKey(tv::kbTab);  // the number as it came
    }
    Screen.InjectKey(tv::kbTab);
    Screen.InjectText(comment);
    Screen.InjectKey(tv::kbEnter);
  }
  Transfer();
  EXPECT_TRUE(Screen.QueueEmpty()) << "fewer prompts than answers";
  TEntries extra = Entries();
  extra.erase(extra.begin(), extra.begin() + 4);
  EXPECT_EQ(extra, c.Expected);
  EXPECT_EQ(CommentOf("5000003"),
            c.Marks[0] == "5000003" && !c.Answers[0].second.empty() ? c.Answers[0].second : "c3");
  EXPECT_FALSE(MarksPresent);
  EXPECT_TRUE(BookModified);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, BookWindowPrompt,
    ::testing::Values(
        PromptCase{
            "ConfirmedCommentGoesInOnce", {"5000010"}, {{"", "Ivanov"}}, {{"5000010", "Ivanov"}}},
        PromptCase{"ConfirmedCommentReplacesAKnownOne", {"5000003"}, {{"", "new"}}, {}},
        PromptCase{
            "CancelledPromptFallsBackToTheSpace", {"5000010"}, {{"", ""}}, {{"5000010", " "}}},
        PromptCase{"CancelledPromptKeepsAKnownComment", {"5000003"}, {{"", ""}}, {}},
        PromptCase{"AChangedNumberAddsBoth",
                   {"5000010"},
                   {{"77", "other"}},
                   {{"5000010", " "}, {"77     ", "other"}}},
        PromptCase{"TwiceMarkedAsksTwiceAndTheLaterCommentWins",
                   {"5000010", "5000010"},
                   {{"", "first"}, {"", "second"}},
                   {{"5000010", "second"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BookWindow, PromptCommentsAreCp866) {
  OpenBook(4);
  Settings.Options = kOptionAskComment | kOptionAutoUpdate;  // only bit 1 matters
  Mark("5000010");
  Screen.InjectKey(tv::kbTab);
  Screen.InjectKey(tv::kbTab);
  Screen.InjectText("Иванов"_cp);
  Screen.InjectKey(tv::kbEnter);
  Transfer();
  EXPECT_EQ(CommentOf("5000010"), std::string("Иванов"_cp));
}

TEST_F(BookWindow, LowMemoryStopsTheTransferWithAMessageAndDropsTheRest) {
  OpenBook(4);
  Mark("5000010");
  Mark("5000011");
  Mark("5000012");
  const auto saved = TransferLowMemory;
  TransferLowMemory = [] { return true; };
  std::string seen;
  Screen.OnStarved = [&] {
    if (!seen.empty()) throw tv::TEventsExhausted();
    App.Present();
    seen = Screen.Dump();
    Screen.InjectKey(tv::kbEnter);  // closes the box
  };
  Transfer();
  TransferLowMemory = saved;
  EXPECT_NE(seen.find("Нехватка памяти."), std::string::npos) << seen;
  EXPECT_EQ(CommentOf("5000010"), " ");
  EXPECT_EQ(CommentOf("5000011"), "<none>");
  EXPECT_EQ(MarkedList->Count(), 0);
  EXPECT_FALSE(MarksPresent);
  EXPECT_TRUE(BookModified);
}

// --- the phone book at its capacity ---

// Runs f, answering every box with Enter, and gives what the screen showed at each box.
std::vector<std::string> WithBoxes(TBookFixture& t, const std::function<void()>& f) {
  std::vector<std::string> boxes;
  t.Screen.StarveLimit = 3;
  t.Screen.OnStarved = [&] {
    if (boxes.size() > 3) throw tv::TEventsExhausted();
    t.App.Present();
    boxes.push_back(t.Screen.Dump());
    t.Screen.InjectKey(tv::kbEnter);
  };
  f();
  t.Screen.OnStarved = [] { throw tv::TEventsExhausted(); };
  return boxes;
}

// A transfer into a full phone book: what does not fit is said in one box and keeps its
// mark; the phone book counts as changed only when something went in.
struct TFullCase {
  const char* Name;
  int Entries;  // in the phone book before; 16380 is full
  std::vector<std::string> Marks;
  std::vector<std::string> MarksLeft;
  bool Modified;
};

class BookWindowFull : public TBookFixture, public ::testing::WithParamInterface<TFullCase> {};

TEST_P(BookWindowFull, TransferKeepsTheMarksOfWhatDidNotFit) {
  const TFullCase& c = GetParam();
  OpenBook(c.Entries);
  for (const std::string& m : c.Marks) Mark(m);
  const auto boxes = WithBoxes(*this, [this] { Transfer(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Записная книжка заполнена"), std::string::npos) << boxes[0];
  std::vector<std::string> left;
  for (int i = 0; i < MarkedList->Count(); ++i)
    left.push_back(MarkedList->AtAs<TCallRef>(i)->Number);
  EXPECT_EQ(left, c.MarksLeft);
  EXPECT_EQ(MarksPresent, !c.MarksLeft.empty());
  EXPECT_EQ(BookModified, c.Modified);
  EXPECT_EQ(View->Book->Count(), tv::TCollection::MaxCollectionSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BookWindowFull,
    ::testing::Values(
        TFullCase{"NoneFits", 16380, {"7000001", "7000002"}, {"7000001", "7000002"}, false},
        TFullCase{"AKnownNumberNeedsNoRoom", 16380, {"5000003", "7000001"}, {"7000001"}, false},
        TFullCase{"RoomForOne", 16379, {"7000001", "7000002", "7000003"},
                  {"7000002", "7000003"}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BookWindow, ANewRecordThatDoesNotFitIsReportedAndChangesNothing) {
  OpenBook(tv::TCollection::MaxCollectionSize);
  Screen.InjectCommand(cmNewRecord);
  FillDialog(Screen, "7000001", "new");
  const auto boxes = WithBoxes(*this, [this] { Pump(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Записная книжка заполнена"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("7000001"), std::string::npos) << boxes[0];
  EXPECT_EQ(CommentOf("7000001"), "<none>");
  EXPECT_FALSE(BookModified);
  EXPECT_EQ(CallLog->Refreshes, 0);
  // A number that is there needs no room: it is replaced as always.
  Screen.InjectCommand(cmNewRecord);
  FillDialog(Screen, "5000003", "new");
  EXPECT_TRUE(WithBoxes(*this, [this] { Pump(); }).empty());
  EXPECT_EQ(CommentOf("5000003"), "new");
  EXPECT_TRUE(BookModified);
}

}  // namespace
}  // namespace kalmir
