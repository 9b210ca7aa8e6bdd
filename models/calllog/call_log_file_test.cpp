#include "models/calllog/call_log_file.h"

#include <sys/resource.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::RunInChild;
using platform::fixtures::WriteFileBytes;

std::string BytesOf(const TCallRecord& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Record k of a test log: a distinct number for every k below ten million.
TCallRecord Numbered(int k) {
  std::string number = std::to_string(k);
  number.insert(0, 7 - number.size(), '0');
  return MakeCallRecord(number, "1", "01. 1", " 0:00");
}

std::string LogOf(int records) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(records) * sizeof(TCallRecord));
  for (int k = 0; k < records; ++k) bytes += BytesOf(Numbered(k));
  return bytes;
}

class TCallLogFileTest : public platform::fixtures::TTempDirTest {
 protected:
  void TearDown() override {
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }
};

TEST_F(TCallLogFileTest, EmptyLogOpensAndGrowsByAppending) {
  WriteFileBytes("KALMIR.OPS", "");
  ASSERT_TRUE(OpenCallLog());
  EXPECT_EQ(CallLogFile.RecordCount(), 0);
  for (int k = 0; k < 3; ++k) CallLogFile.AppendRecord(Numbered(k));
  EXPECT_EQ(CallLogFile.RecordCount(), 3);
  EXPECT_EQ(CallLogFile.ReadRecord(2).Number.Str(), "0000002");
  CallLogFile.Close();
  EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogOf(3));
}

TEST_F(TCallLogFileTest, TrailingPartialRecordIsNotCountedAndTheNextAppendCompletesIt) {
  WriteFileBytes("KALMIR.OPS", LogOf(2) + "garbage");
  ASSERT_TRUE(OpenCallLog());
  EXPECT_EQ(CallLogFile.RecordCount(), 2);
  CallLogFile.AppendRecord(Numbered(2));
  EXPECT_EQ(CallLogFile.RecordCount(), 3);
  CallLogFile.Close();
  EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogOf(3));
}

TEST_F(TCallLogFileTest, CountIsAskedOfTheFileEveryTime) {
  WriteFileBytes("KALMIR.OPS", LogOf(2));
  ASSERT_TRUE(OpenCallLog());
  EXPECT_EQ(CallLogFile.RecordCount(), 2);
  WriteFileBytes("KALMIR.OPS", LogOf(5));  // the same file, grown behind the program's back
  EXPECT_EQ(CallLogFile.RecordCount(), 5);
  EXPECT_EQ(CallLogFile.ReadRecord(4).Number.Str(), "0000004");
}

TEST_F(TCallLogFileTest, MissingLogIsNotCreated) {
  EXPECT_FALSE(OpenCallLog());
  EXPECT_FALSE(CallLogFile.IsOpen());
  EXPECT_FALSE(FileExists("KALMIR.OPS"));
}

TEST_F(TCallLogFileTest, LengthBytesBeyondTheFieldsAreClampedWhenRead) {
  WriteFileBytes("KALMIR.OPS", std::string(22, '\xFF'));
  ASSERT_TRUE(OpenCallLog());
  const TCallRecord rec = CallLogFile.ReadRecord(0);
  EXPECT_EQ(rec.Number.Str(), std::string(7, '\xFF'));
  EXPECT_EQ(rec.Category.Str(), std::string(1, '\xFF'));
  EXPECT_EQ(rec.Date.Str(), std::string(5, '\xFF'));
  EXPECT_EQ(rec.Time.Str(), std::string(5, '\xFF'));
}

// Past 32767 records numbers stay positive and every record stays in reach.
TEST_F(TCallLogFileTest, LogOfFortyThousandRecordsKeepsWorking) {
  WriteFileBytes("KALMIR.OPS", LogOf(40000));
  ASSERT_TRUE(OpenCallLog());
  EXPECT_EQ(CallLogFile.RecordCount(), 40000);
  EXPECT_EQ(CallLogFile.ReadRecord(32767).Number.Str(), "0032767");
  EXPECT_EQ(CallLogFile.ReadRecord(39999).Number.Str(), "0039999");
  CallLogFile.AppendRecord(Numbered(40000));
  EXPECT_EQ(CallLogFile.RecordCount(), 40001);
  EXPECT_EQ(CallLogFile.ReadRecord(40000).Number.Str(), "0040000");
}

TEST_F(TCallLogFileTest, ReadPastTheEndIsTheRunTimeStop) {
  WriteFileBytes("KALMIR.OPS", LogOf(2));
  for (TCallRecNo n : {2, -1}) {
    const auto r = RunInChild([n] {
      if (OpenCallLog()) CallLogFile.ReadRecord(n);
    });
    const int code = n < 0 ? platform::kIoSeekError : platform::kIoReadError;
    EXPECT_EQ(r.ExitCode, code) << n;
    EXPECT_EQ(r.Err, "Runtime error " + std::to_string(code) + "\n") << n;
  }
}

TEST_F(TCallLogFileTest, FailedAppendIsTheRunTimeStopAndKeepsTheEarlierRecords) {
  WriteFileBytes("KALMIR.OPS", LogOf(2));
  const auto r = RunInChild([] {
    if (!OpenCallLog()) return;
    CallLogFile.AppendRecord(Numbered(2));
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{3 * 22, 3 * 22};
    setrlimit(RLIMIT_FSIZE, &limit);
    CallLogFile.AppendRecord(Numbered(3));
  });
  EXPECT_EQ(r.ExitCode, platform::kIoWriteError);
  EXPECT_EQ(r.Err, "Runtime error 101\n");
  EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogOf(3));
}

}  // namespace
}  // namespace kalmir
