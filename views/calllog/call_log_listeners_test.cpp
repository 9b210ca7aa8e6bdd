#include "views/calllog/call_log_listeners.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"
#include "tv/core/desktop.h"
#include "tv/core/event.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"
#include "tv/memory_screen/memory_screen.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"

namespace kalmir {
namespace {

using platform::fixtures::WriteFileBytes;

// Calls of distinct numbers, the first k of them.
std::vector<TCallRecord> Calls(int k) {
  std::vector<TCallRecord> calls;
  for (int i = 0; i < k; ++i)
    calls.push_back(MakeCallRecord(std::to_string(5000000 + i), "1", "01. 1", " 0:00"));
  return calls;
}

// The numbers of the calls a listener after the window's was told.
class TToldNumbers : public TCallListener {
 public:
  void DownloadEnded(const TCallBatch& batch) override {
    for (const TFedCall& call : batch.Calls) Numbers.push_back(call.Record.Number.Str());
  }
  std::vector<std::string> Numbers;
};

// The feed as the terminal program builds it: the window, then the box.
class TCallLogListenersTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    WriteFileBytes("KALMIR.OPS", std::string(40 * sizeof(TCallRecord), '\0'));
    Feed.Listen(Refresh);
    Feed.Listen(Box);
  }
  void TearDown() override {
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }

  TCallFeed Feed{nullptr};
  TCallLogWindowRefresh Refresh;
  TAppendFailureBox Box;
};

TEST_F(TCallLogListenersTest, CallLogWindowIsScrolledToTheNewEnd) {
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram program(&screen);
  program.InitProgram();
  auto* window = new TCallLogWindow(tv::TRect(0, 0, 80, 20), "log", 1);
  tv::Desktop->Insert(window);
  ASSERT_TRUE(CallLogFile.IsOpen());  // the window's view opens the log itself

  Feed.AppendCalls(Calls(10));
  ASSERT_EQ(CallLogFile.RecordCount(), 50);
  EXPECT_EQ(CallLogFile.ReadRecord(49).Number.Str(), "5000009");
  EXPECT_EQ(window->LogView->Limit.X, kCallLogWidth);
  EXPECT_EQ(window->LogView->Limit.Y, 50);
  ASSERT_NE(window->LogView->VScrollBar, nullptr);
  EXPECT_EQ(window->LogView->VScrollBar->Value, window->LogView->VScrollBar->Max);
  EXPECT_EQ(window->LogView->Delta.Y, window->LogView->VScrollBar->Value);
  EXPECT_GT(window->LogView->Delta.Y, 0);
}

// A download with no new call still brings the window to the end: the file may have grown
// meanwhile by another hand.
TEST_F(TCallLogListenersTest, ADownloadWithNoNewCallRefreshesTheWindow) {
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram program(&screen);
  program.InitProgram();
  auto* window = new TCallLogWindow(tv::TRect(0, 0, 80, 20), "log", 1);
  tv::Desktop->Insert(window);
  ASSERT_TRUE(CallLogFile.IsOpen());
  ASSERT_EQ(CallLogFile.AppendWhole(Calls(5)), platform::kIoOk);
  EXPECT_EQ(window->LogView->Limit.Y, 40);

  Feed.AppendCalls({});
  EXPECT_EQ(window->LogView->Limit.Y, 45);
  EXPECT_EQ(window->LogView->VScrollBar->Value, window->LogView->VScrollBar->Max);
}

TEST_F(TCallLogListenersTest, WithoutACallLogWindowTheCallsAreAppendedAllTheSame) {
  ASSERT_TRUE(OpenCallLog());
  Feed.AppendCalls(Calls(3));
  ASSERT_EQ(CallLogFile.RecordCount(), 43);
  EXPECT_EQ(CallLogFile.ReadRecord(40).Number.Str(), "5000000");
  EXPECT_EQ(CallLogFile.ReadRecord(42).Number.Str(), "5000002");
}

// A full disk while a fetch appends: a box says so, not a byte of the new calls stays (also
// not the part of one that fitted), none is passed on, and the program goes on; the next
// fetch, once there is room again, appends them and passes them on.
TEST_F(TCallLogListenersTest, AFullDiskIsReportedAndLeavesOnlyWholeRecords) {
  const auto child = platform::fixtures::RunInChild([this] {
    const auto disk = platform::fixtures::SmallDiskInChild();
    if (disk == platform::fixtures::TFullDisk::None) _exit(90);
    // 185 whole records and 11 bytes of one more: 26 bytes short of a page, which is the room
    // the new calls find before the disk is full.
    WriteFileBytes("KALMIR.OPS", std::string(185 * sizeof(TCallRecord) + 11, '\0'));
    platform::fixtures::FillDisk(disk, 26);
    tv::TMemoryScreen screen(80, 25);
    tv::TProgram program(&screen);
    program.InitProgram();
    std::string shown;
    screen.StarveLimit = 3;
    screen.OnStarved = [&] {
      if (!shown.empty()) throw tv::TEventsExhausted();
      program.Present();
      shown = screen.Dump();
      screen.InjectKey(tv::kbEnter);
    };
    if (!OpenCallLog()) _exit(91);
    TToldNumbers toldNumbers;
    Feed.Listen(toldNumbers);
    const std::vector<std::string>& told = toldNumbers.Numbers;
    Feed.AppendCalls(Calls(3));
    if (!told.empty()) _exit(96);
    if (shown.find("KALMIR.OPS: нет места на диске") == std::string::npos) {
      std::fputs(shown.c_str(), stderr);
      _exit(92);
    }
    struct stat st;
    if (stat("KALMIR.OPS", &st) != 0 || st.st_size != 185 * 22) _exit(93);
    if (disk == platform::fixtures::TFullDisk::Mounted)
      unlink("filler");
    else
      platform::fixtures::InjectedRoom = 1 << 20;
    shown.clear();
    Feed.AppendCalls(Calls(3));
    if (!shown.empty() || CallLogFile.RecordCount() != 188) _exit(94);
    if (CallLogFile.ReadRecord(187).Number.Str() != "5000002") _exit(95);
    if (told != std::vector<std::string>{"5000000", "5000001", "5000002"}) _exit(97);
    CallLogFile.Close();
    _exit(0);
  });
  EXPECT_EQ(child.ExitCode, 0) << child.Err;
}

}  // namespace
}  // namespace kalmir
