#include "service/service_call_sink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "models/calllog/call_log_file.h"
#include "platform/testing_support.h"

namespace kalmir {
namespace {

using namespace platform::fixtures;
using AppendCallsWholeTest = TTempDirTest;

std::string Bytes(const std::vector<TCallRecord>& calls) {
  return std::string(reinterpret_cast<const char*>(calls.data()),
                     calls.size() * sizeof(TCallRecord));
}

const std::vector<TCallRecord> kCalls = {MakeCallRecord("1000001", "1", "24.12", "10:31"),
                                         MakeCallRecord("1000002", "2", "25.12", " 9:05")};
const std::string kLog(44, '\0');  // the two leading records

// As the log's own append: a trailing partial record is written over, so the file stays whole.
TEST_F(AppendCallsWholeTest, CallsGoAfterTheWholeRecordsOverAPartialOne) {
  WriteFileBytes(std::string(kCallLogFileName), kLog + "xyz");
  EXPECT_EQ(AppendCallsWhole(kCalls), 0);
  EXPECT_EQ(ReadFileBytes(std::string(kCallLogFileName)), kLog + Bytes(kCalls));
  EXPECT_EQ(AppendCallsWhole({}), 0);
  EXPECT_EQ(ReadFileBytes(std::string(kCallLogFileName)), kLog + Bytes(kCalls));
}

// A write that stops half-way (here at a file size limit, as on a full disk) is taken back: the
// log is as it was, and the reason comes back.
TEST_F(AppendCallsWholeTest, AWriteThatStopsHalfWayLeavesNothing) {
  WriteFileBytes(std::string(kCallLogFileName), kLog);
  const TChildResult child = RunInChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{60, 60};  // room for the leading records and 16 bytes more
    setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(AppendCallsWhole(kCalls) == EFBIG ? 0 : 1);
  });
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(std::string(kCallLogFileName)), kLog);
  std::remove(std::string(kCallLogFileName).c_str());
  EXPECT_EQ(AppendCallsWhole(kCalls), ENOENT) << "a log that is not there is not made";
}

}  // namespace
}  // namespace kalmir
