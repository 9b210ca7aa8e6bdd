#include "models/calllog/call_feed.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace kalmir {
namespace {

using namespace platform::fixtures;

// What one listener heard, each download a line: "calls" and, per call,
// " number@recno[comment]" with "!" for a late one; or "failed count error".
class TRecorder : public TCallListener {
 public:
  explicit TRecorder(std::vector<std::string>& heard, std::string name = "")
      : Heard_(heard), Name_(std::move(name)) {}
  void DownloadEnded(const TCallBatch& batch) override {
    std::string line = Name_;
    if (batch.Failed()) {
      line += "failed " + std::to_string(batch.Unwritten) + " " + std::to_string(batch.Error);
      if (!batch.Calls.empty()) line += " with calls";
    } else {
      line += "calls";
      for (const TFedCall& call : batch.Calls) {
        line += " " + call.Record.Number.Str() + "@" + std::to_string(call.RecNo) + "[" +
                call.Comment + "]" + (call.Late ? "!" : "");
      }
    }
    Heard_.push_back(line);
  }

 private:
  std::vector<std::string>& Heard_;
  std::string Name_;
};

std::string Comment(std::string_view number) {
  return number == "1000002" ? std::string("Office") : std::string();
}

std::vector<TCallRecord> Calls(std::initializer_list<const char*> numbers) {
  std::vector<TCallRecord> calls;
  for (const char* number : numbers) calls.push_back(MakeCallRecord(number, "1", "24.12", "10:31"));
  return calls;
}

class CallFeedTest : public TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    WriteFileBytes(std::string(kCallLogFileName), std::string(2 * sizeof(TCallRecord), '\0'));
    ASSERT_TRUE(OpenCallLog());
  }
  void TearDown() override {
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }
};

// Every listener hears every download once, in the order they listen: the calls now in the
// file with their record numbers and names, also a download that brought none.
TEST_F(CallFeedTest, EveryListenerHearsEachDownloadOnceInOrder) {
  std::vector<std::string> heard;
  TRecorder first(heard, "1 "), second(heard, "2 ");
  TCallFeed feed(Comment);
  feed.Listen(first);
  feed.Listen(second);

  feed.AppendCalls(Calls({"1000001", "1000002"}));
  feed.AppendCalls({});
  feed.AppendCalls(Calls({"1000003"}));
  feed.Forget(first);
  feed.AppendCalls({});
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "1 calls 1000001@2[] 1000002@3[Office]",
                       "2 calls 1000001@2[] 1000002@3[Office]",
                       "1 calls",
                       "2 calls",
                       "1 calls 1000003@4[]",
                       "2 calls 1000003@4[]",
                       "2 calls",
                   }));
  ASSERT_EQ(CallLogFile.RecordCount(), 5);
  EXPECT_EQ(CallLogFile.ReadRecord(4).Number.Str(), "1000003");
  EXPECT_TRUE(feed.Last().Calls.empty());
  EXPECT_FALSE(feed.Last().Failed());
}

// Of the calls a download brings, the newest the owner expects to be live are live, the older
// ones late; until it says, all are live.
TEST_F(CallFeedTest, TheCallsOlderThanTheLiveOnesAreLate) {
  const struct {
    std::size_t Live;
    const char* Heard;
  } cases[] = {
      {TCallFeed::kAllLive, "calls 1@2[] 2@3[] 3@4[]"},
      {1, "calls 1@2[]! 2@3[]! 3@4[]"},
      {0, "calls 1@2[]! 2@3[]! 3@4[]!"},
      {5, "calls 1@2[] 2@3[] 3@4[]"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(std::string(kCallLogFileName), std::string(2 * sizeof(TCallRecord), '\0'));
    std::vector<std::string> heard;
    TRecorder recorder(heard);
    TCallFeed feed(nullptr);
    feed.Listen(recorder);
    if (c.Live != TCallFeed::kAllLive) feed.ExpectLive(c.Live);
    feed.AppendCalls(Calls({"1", "2", "3"}));
    EXPECT_EQ(heard, std::vector<std::string>{c.Heard}) << "live " << c.Live;
  }
}

// An append that fails (here at a file size limit, as on a full disk) leaves the log as it
// was; every listener hears the failure with the count and the reason, and no call.
TEST_F(CallFeedTest, AFailedAppendIsToldWithoutCalls) {
  const TChildResult child = RunInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{60, 60};  // room for the leading records and 16 bytes more
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> heard;
    TRecorder first(heard, "1 "), second(heard, "2 ");
    TCallFeed feed(Comment);
    feed.Listen(first);
    feed.Listen(second);
    feed.AppendCalls(Calls({"1000001", "1000002"}));
    const std::string failed = "failed 2 " + std::to_string(platform::kIoWriteError);
    if (heard != std::vector<std::string>{"1 " + failed, "2 " + failed}) std::_Exit(1);
    if (!feed.Last().Failed() || !feed.Last().Calls.empty()) std::_Exit(2);
    std::_Exit(CallLogFile.RecordCount() == 2 ? 0 : 3);
  });
  EXPECT_EQ(child.ExitCode, 0) << child.Err;
  EXPECT_EQ(ReadFileBytes(std::string(kCallLogFileName)),
            std::string(2 * sizeof(TCallRecord), '\0'));
}

}  // namespace
}  // namespace kalmir
