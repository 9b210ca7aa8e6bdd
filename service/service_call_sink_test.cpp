#include "service/service_call_sink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "models/calllog/call_log_file.h"
#include "platform/run_error.h"
#include "platform/testing_support.h"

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

}  // namespace
}  // namespace kalmir
