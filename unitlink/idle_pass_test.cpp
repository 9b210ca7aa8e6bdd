#include "unitlink/idle_pass.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calllog/marked_list.h"
#include "tv/core/view.h"
#include "unitlink/port_timer.h"
#include "unitlink/testing_fake_port_io.h"
#include "unitlink/testing_speaker.h"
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

class TPollUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPortIO(&Io);
    InitPort(1);
    Io.Log.clear();
  }
  void TearDown() override {
    SetPortIO(nullptr);
    InitPort(-1);
  }

  // Runs one poll with a byte waiting (or none); the downloads it started.
  int Poll(int byte, bool downloadResult) {
    Io.Queue(0x2FD, static_cast<uint8_t>(byte >= 0 ? 0x61 : 0x60));
    if (byte >= 0) Io.Queue(0x2F8, static_cast<uint8_t>(byte));
    int downloads = 0;
    PollUnit([&] {
      ++downloads;
      return downloadResult;
    });
    return downloads;
  }

  TFakePortIO Io;
  fixtures::TSpeakerLog Speaker;
};

TEST_F(TPollUnitTest, AnnouncementStartsOneDownloadAndASuccessfulOneBeeps) {
  std::string oneBeep;
  for (int i = 0; i < 10; ++i) oneBeep += "S800 D50 N S1000 D50 N ";
  for (bool result : {true, false}) {
    Speaker.Text.clear();
    EXPECT_EQ(Poll(0xBE, result), 1);
    EXPECT_EQ(Speaker.Text, result ? oneBeep : "");
  }
}

TEST_F(TPollUnitTest, AnyOtherByteIsReadAndDropped) {
  for (int byte : {0x00, 0xEB, 0xBF, 0x3E, 0xFF}) {
    Io.Log.clear();
    EXPECT_EQ(Poll(byte, true), 0) << byte;
    EXPECT_EQ(Io.Log, (std::vector<TPortAccess>{InAccess(0x2FD, 0x61),
                                                InAccess(0x2F8, static_cast<uint8_t>(byte))}));
  }
  EXPECT_EQ(Speaker.Text, "");
}

TEST_F(TPollUnitTest, NothingWaitingMeansNothingRead) {
  EXPECT_EQ(Poll(-1, true), 0);
  EXPECT_EQ(Io.Log, (std::vector<TPortAccess>{InAccess(0x2FD, 0x60)}));
}

TEST_F(TPollUnitTest, BeforeThePortIsSetUpNoAddressIsTouched) {
  InitPort(-1);
  Io.Log.clear();
  Io.SetDefault(0x2FD, 0x61);
  Io.SetDefault(0x2F8, 0xBE);
  int downloads = 0;
  PollUnit([&] { return ++downloads, true; });
  EXPECT_EQ(downloads, 0);
  EXPECT_TRUE(Io.Log.empty());
}

}  // namespace
}  // namespace kalmir
