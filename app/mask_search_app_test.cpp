// The search by mask inside the whole program: Alt-M brings the call log forward and runs
// the search there, and while the search window is in front the call log's commands rest.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/testing_app.h"
#include "models/calllog/call_record.h"
#include "models/calllog/marked_list.h"
#include "tools/setup/setup_writer.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/help/help_file.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"
#include "views/calllog/search_window.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/book_window.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"
#include "vocabulary/program_windows.h"

namespace kalmir {
namespace {

using platform::fixtures::WriteFileBytes;
using namespace tv::literals;

struct MaskSearchApp : testing::TAppTest {
  void SetUp() override {
    TAppTest::SetUp();
    std::string bytes = FreshCallLogBytes();
    for (const char* n : {"5000001", "5000002", "6000003", "5000002"}) {
      const TCallRecord rec = MakeCallRecord(n, "1", "05. 3", " 9:05");
      bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    WriteFileBytes("KALMIR.OPS", bytes);
    Start();
    Pump();
  }
  void TearDown() override {
    TAppTest::TearDown();
    SearchWindow = nullptr;
  }
  TCallLogView* Log() const { return static_cast<TCallLogWindow*>(App->CallLogWindow)->LogView; }
  void Pump() { tv::RunUntilIdle(*App, *Screen); }
  void Keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) Screen->InjectKey(k);
    Pump();
  }
  int Place(tv::TView* w) const { return tv::Desktop->IndexOf(w); }  // higher: nearer the front
  // Runs the injected events; each time the loop waits, the next step looks and injects.
  void Steps(std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    Screen->OnStarved = [&] {
      App->Present();
      if (next >= steps.size()) throw tv::TEventsExhausted();
      steps[next++]();
    };
    Pump();
    Screen->OnStarved = [] { throw tv::TEventsExhausted(); };
    EXPECT_EQ(next, steps.size());
  }
};

// With the phone book window in front the command is off; it is reached from the search
// window, with the phone book window between it and the call log window.
TEST_F(MaskSearchApp, AltMBringsTheCallLogForwardEvenFromBehindThePhoneBook) {
  Keys({tv::kbAltM, tv::kbEnter});
  Keys({tv::kbAlt2});
  EXPECT_FALSE(tv::TView::CommandEnabled(cmMaskSearch));
  Keys({tv::kbAlt3});
  ASSERT_EQ(tv::Desktop->First(), SearchWindow);
  ASSERT_GT(Place(App->BookWindow), Place(App->CallLogWindow));
  EXPECT_TRUE(tv::TView::CommandEnabled(cmMaskSearch));

  // Peeked at while the dialog is open: the view right behind it, and the old window.
  tv::TView* behindDialog = nullptr;
  bool oldWindowGone = false;
  tv::TView* oldWindow = SearchWindow;
  Screen->OnStarved = [&] {
    const auto& views = tv::Desktop->Subviews;
    behindDialog = views.size() >= 2 ? views[views.size() - 2] : nullptr;
    oldWindowGone = Place(oldWindow) < 0;
    Screen->InjectText("5000002");
    Screen->InjectKey(tv::kbEnter);
  };
  Keys({tv::kbAltM});
  Screen->OnStarved = [] { throw tv::TEventsExhausted(); };
  EXPECT_EQ(behindDialog, App->CallLogWindow);
  EXPECT_TRUE(oldWindowGone);
  // The new search window in front, then the call log, then the phone book.
  ASSERT_NE(SearchWindow, nullptr);
  EXPECT_EQ(tv::Desktop->First(), SearchWindow);
  EXPECT_GT(Place(App->CallLogWindow), Place(App->BookWindow));
  ASSERT_EQ(Log()->Results->Count(), 4);
  EXPECT_EQ(Log()->Results->AtAs<TCallRef>(2)->RecNo, 3);
  EXPECT_EQ(Log()->Results->AtAs<TCallRef>(3)->RecNo, 5);

  // Cancelled from the same place, the search leaves the call log in front.
  Keys({tv::kbAltM, tv::kbEsc});
  EXPECT_EQ(SearchWindow, nullptr);
  EXPECT_EQ(tv::Desktop->First(), App->CallLogWindow);
}

TEST_F(MaskSearchApp, WithTheSearchWindowInFrontTheCallLogCommandsRest) {
  // A marked call enables the transfer while the call log is in front.
  Screen->InjectClick(10, 4, tv::mbLeftButton);
  Pump();
  ASSERT_TRUE(MarksPresent);
  ASSERT_TRUE(tv::TView::CommandEnabled(cmTransfer));

  Keys({tv::kbAltM, tv::kbEnter});
  ASSERT_EQ(tv::Desktop->First(), SearchWindow);
  EXPECT_FALSE(tv::TView::CommandEnabled(cmTransfer));
  for (uint16_t c : {cmNewRecord, cmDeleteRecord, cmEditRecord, cmShowCursor, cmUnmarkAll, cmMark})
    EXPECT_FALSE(tv::TView::CommandEnabled(c)) << c;
  EXPECT_TRUE(tv::TView::CommandEnabled(cmMaskSearch));

  // Space, Ctrl-Ins and the transfer key reach nothing of the call log.
  Keys({tv::kbSpace, tv::kbCtrlIns, tv::kbAltS});
  EXPECT_FALSE(CursorShown);
  EXPECT_TRUE(MarksPresent);
  EXPECT_EQ(MarkedList->Count(), 1);
  EXPECT_EQ(tv::Desktop->First(), SearchWindow);
}

TEST_F(MaskSearchApp, HelpShowsTheMaskTopicAndLeavesTheDialogOpen) {
  std::map<uint16_t, tv::THelpTopic> topics;
  topics[hcMaskDialog].AddParagraph(std::string("Тема маски."_cp), true);
  WriteFileBytes("KALMIR.HLP", tv::BuildHelpFile(topics));
  std::string help, after;
  Screen->InjectKey(tv::kbAltM);
  Steps({[&] {
           // "Help" at (29, 4) in the dialog, which stands at (20, 9) on the desktop.
           Screen->InjectClick(52, 14);
         },
         [&] {
           help = Screen->Dump();
           Screen->InjectKey(tv::kbEsc);
         },
         [&] {
           after = Screen->Dump();
           Screen->InjectKey(tv::kbEsc);
         }});
  EXPECT_NE(help.find("Тема маски."), std::string::npos) << help;
  EXPECT_EQ(after.find("Тема маски."), std::string::npos) << after;
  EXPECT_NE(after.find("Маска номера телефона"), std::string::npos) << after;
  EXPECT_EQ(SearchWindow, nullptr);
}

}  // namespace
}  // namespace kalmir
