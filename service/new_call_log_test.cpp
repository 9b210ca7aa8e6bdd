#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "models/calllog/call_feed.h"
#include "models/calllog/call_log_file.h"
#include "models/phonebook/book_names.h"
#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"
#include "service/book_names_log.h"
#include "service/new_call_line.h"

namespace kalmir {
namespace {

using namespace platform::fixtures;
// The service's appends go through the call log's AppendWhole on the log it keeps open.
class ServiceAppendTest : public TTempDirTest {
 protected:
  int Append(const std::vector<TCallRecord>& calls) {
    const bool opened = OpenCallLog();
    EXPECT_TRUE(opened);
    const int rc = CallLogFile.AppendWhole(calls);
    CallLogFile.Close();
    return rc;
  }
};

std::string Bytes(const std::vector<TCallRecord>& calls) {
  return std::string(reinterpret_cast<const char*>(calls.data()),
                     calls.size() * sizeof(TCallRecord));
}

const std::vector<TCallRecord> kCalls = {MakeCallRecord("1000001", "1", "24.12", "10:31"),
                                         MakeCallRecord("1000002", "2", "25.12", " 9:05")};
const std::string kLog(44, '\0');  // the two leading records

// As the log's own append: a trailing partial record is written over, so the file stays whole.
TEST_F(ServiceAppendTest, CallsGoAfterTheWholeRecordsOverAPartialOne) {
  WriteFileBytes(std::string(kCallLogFileName), kLog + "xyz");
  EXPECT_EQ(Append(kCalls), platform::kIoOk);
  EXPECT_EQ(ReadFileBytes(std::string(kCallLogFileName)), kLog + Bytes(kCalls));
  EXPECT_EQ(Append({}), platform::kIoOk);
  EXPECT_EQ(ReadFileBytes(std::string(kCallLogFileName)), kLog + Bytes(kCalls));
}

// A write that stops half-way (here at a file size limit, as on a full disk) is taken back: the
// log is as it was, and the reason comes back.
TEST_F(ServiceAppendTest, AWriteThatStopsHalfWayLeavesNothing) {
  WriteFileBytes(std::string(kCallLogFileName), kLog);
  const TChildResult child = RunInChild([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{60, 60};  // room for the leading records and 16 bytes more
    setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(Append(kCalls) == platform::kIoWriteError ? 0 : 1);
  });
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(std::string(kCallLogFileName)), kLog);
}

// Of the calls an image brings, the newest the service expects to be live are told as live,
// the older ones as late: the outlets get the flag, the log line says "(late)".
class TLateFlags : public TCallListener {
 public:
  void DownloadEnded(const TCallBatch& batch) override {
    for (const TFedCall& call : batch.Calls) Late.push_back(call.Late);
  }
  std::vector<bool> Late;
};

using NewCallLogTest = TTempDirTest;
TEST_F(NewCallLogTest, TheCallsOlderThanTheLiveOnesAreToldAsLate) {
  WriteFileBytes(std::string(kCallLogFileName), kLog);
  ASSERT_TRUE(OpenCallLog());
  const std::vector<TCallRecord> three = {MakeCallRecord("1000001", "1", "24.12", "10:31"),
                                          MakeCallRecord("1000002", "1", "24.12", "10:32"),
                                          MakeCallRecord("1000003", "1", "24.12", "10:33")};
  const struct {
    std::size_t Live;
    std::vector<bool> Late;
  } cases[] = {
      {TCallFeed::kAllLive, {false, false, false}},
      {1, {true, true, false}},
      {0, {true, true, true}},
      {5, {false, false, false}},
  };
  for (const auto& c : cases) {
    const std::string logPath = Dir + "/service.log";
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const TServiceLog log(false, fd, TServiceLog::TStyle::Plain);
    TBookNames names({}, BookNamesLog(log));
    TCallFeed feed([&names](std::string_view number) { return names.CommentFor(number); });
    TNewCallLog lines(log);
    TLateFlags told;
    feed.Listen(lines);
    feed.Listen(told);
    feed.ExpectLive(c.Live);
    feed.AppendCalls(three);
    close(fd);
    EXPECT_EQ(told.Late, c.Late) << "live " << c.Live;
    std::string expected;
    for (std::size_t i = 0; i < three.size(); ++i) {
      expected += "new call 100000" + std::to_string(i + 1) + " 24.12 10:3" +
                  std::to_string(i + 1) + (c.Late[i] ? " (late)\n" : "\n");
    }
    const std::string logged = ReadFileBytes(logPath);
    EXPECT_EQ(logged.substr(std::min(logged.find("new call"), logged.size())), expected)
        << "live " << c.Live;
  }
  CallLogFile.Close();
}

// A failed append is one fault line with the count and the reason, and no call line.
TEST_F(NewCallLogTest, AFailedAppendIsOneFaultLine) {
  const struct {
    std::size_t Unwritten;
    const char* What;
  } cases[] = {{1, "1 new call"}, {3, "3 new calls"}};
  for (const auto& c : cases) {
    const std::string logPath = Dir + "/service.log";
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const TServiceLog log(false, fd, TServiceLog::TStyle::Plain);
    TCallBatch failed;
    failed.Unwritten = c.Unwritten;
    failed.Error = platform::kIoWriteError;
    TNewCallLog(log).DownloadEnded(failed);
    close(fd);
    EXPECT_EQ(ReadFileBytes(logPath),
              "cannot append " + std::string(c.What) +
                  " to KALMIR.OPS: " + platform::IoErrorText(platform::kIoWriteError) +
                  "; they stay in the unit and are fetched again at its next announcement\n");
  }
}

}  // namespace
}  // namespace kalmir
