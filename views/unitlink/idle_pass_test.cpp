#include "views/unitlink/idle_pass.h"

#include <gtest/gtest.h>

#include "models/calllog/marked_list.h"
#include "tv/core/view.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"

namespace kalmir {
namespace {

enum TWant { Off, On, Keep };

// The commands of the table, in its order, and two that it never touches.
const uint16_t kCommands[] = {cmTransfer,   cmMaskSearch, cmNewRecord, cmDeleteRecord,
                              cmEditRecord, cmShowCursor, cmUnmarkAll, cmMark};
const uint16_t kOthers[] = {cmUpdateCalls, cmSettings};

class TCommandStatesTest : public ::testing::Test {
 protected:
  void SetUp() override { Saved = tv::TView::CurCommandSet; }
  void TearDown() override {
    tv::TView::CurCommandSet = Saved;
    MarksPresent = false;
    CursorShown = false;
    BookCursorShown = false;
  }

  static void SetAll(bool enabled) {
    tv::TCommandSet s = tv::TCommandSet::All();
    if (!enabled) {
      for (uint16_t c : kCommands) s.Disable(c);
      for (uint16_t c : kOthers) s.Disable(c);
    }
    tv::TView::CurCommandSet = s;
  }

  tv::TView Book{tv::TRect(0, 0, 10, 10)};
  tv::TView Log{tv::TRect(0, 0, 10, 10)};
  tv::TView Search{tv::TRect(0, 0, 10, 10)};
  tv::TView Stranger{tv::TRect(0, 0, 10, 10)};
  tv::TCommandSet Saved;
};

TEST_F(TCommandStatesTest, TableForTheWindowInFront) {
  enum TFront { BookFront, LogFront, SearchFront, StrangerFront, NoneFront };
  const struct {
    TFront Front;
    bool Marks, Cursor, BookCursor;
    bool SearchExists;
    TWant Want[8];  // in the order of kCommands
  } kCases[] = {
      {BookFront, false, false, false, true, {Off, Off, On, Keep, Keep, On, On, On}},
      {BookFront, true, true, true, true, {Off, Off, On, On, On, Off, On, On}},
      {LogFront, false, false, false, true, {Off, On, Off, Off, Off, On, On, On}},
      {LogFront, true, true, true, true, {On, On, Off, Off, Off, Off, On, On}},
      {SearchFront, true, false, true, true, {Off, On, Off, Off, Off, Off, Off, Off}},
      {StrangerFront, true, true, true, true, {Keep, Keep, Keep, Keep, Keep, Keep, Keep, Keep}},
      // No window answered and there is no search window: nil matches nil.
      {NoneFront, true, false, false, false, {Off, On, Off, Off, Off, Off, Off, Off}},
      {NoneFront, true, false, false, true, {Keep, Keep, Keep, Keep, Keep, Keep, Keep, Keep}},
  };
  for (const auto& c : kCases) {
    for (bool start : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "case " << (&c - kCases) << " start " << start);
      MarksPresent = c.Marks;
      CursorShown = c.Cursor;
      BookCursorShown = c.BookCursor;
      SetAll(start);
      tv::TView* front[] = {&Book, &Log, &Search, &Stranger, nullptr};
      ApplyCommandStates(front[c.Front], &Book, &Log, c.SearchExists ? &Search : nullptr);
      for (int i = 0; i < 8; ++i) {
        const bool want = c.Want[i] == Keep ? start : c.Want[i] == On;
        EXPECT_EQ(tv::TView::CommandEnabled(kCommands[i]), want) << "command " << kCommands[i];
      }
      for (uint16_t other : kOthers) EXPECT_EQ(tv::TView::CommandEnabled(other), start);
    }
  }
}

TEST_F(TCommandStatesTest, PassThatChangesNothingLeavesTheCommandSetAlone) {
  SetAll(true);
  ApplyCommandStates(&Log, &Book, &Log, nullptr);
  tv::TView::CommandSetChanged = false;
  ApplyCommandStates(&Log, &Book, &Log, nullptr);
  EXPECT_FALSE(tv::TView::CommandSetChanged);
  ApplyCommandStates(&Book, &Book, &Log, nullptr);
  EXPECT_TRUE(tv::TView::CommandSetChanged);
}

TEST_F(TCommandStatesTest, CallLogCommandsComeBackWhenItsWindowReturnsToTheFront) {
  SetAll(true);
  ApplyCommandStates(&Book, &Book, &Log, nullptr);
  EXPECT_FALSE(tv::TView::CommandEnabled(cmMaskSearch));
  ApplyCommandStates(&Log, &Book, &Log, nullptr);
  EXPECT_TRUE(tv::TView::CommandEnabled(cmMaskSearch));
  // Delete and edit, disabled by the call log, stay so under a hidden phone book cursor.
  ApplyCommandStates(&Book, &Book, &Log, nullptr);
  EXPECT_FALSE(tv::TView::CommandEnabled(cmDeleteRecord));
  EXPECT_FALSE(tv::TView::CommandEnabled(cmEditRecord));
}

}  // namespace
}  // namespace kalmir
