#include "models/calllog/call_log_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace kalmir {
namespace {

using platform::fixtures::WriteFileBytes;

std::string LogOf(int records, std::string tail = {}) {
  std::string bytes;
  for (int k = 0; k < records; ++k) {
    std::string number = std::to_string(k);
    number.insert(0, 7 - number.size(), '0');
    const TCallRecord rec = MakeCallRecord(number, "1", "01. 1", " 0:00");
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  return bytes + tail;
}

// Every block of the pass as "first:number..number" of its calls.
std::vector<std::string> BlocksOf(TCallLogPass& pass) {
  std::vector<std::string> blocks;
  std::span<const TCallRecord> block;
  std::int64_t first = 0;
  while (pass.Next(block, first) == platform::kIoOk && !block.empty())
    blocks.push_back(std::to_string(first) + ":" + block.front().Number.Str() + ".." +
                     block.back().Number.Str());
  return blocks;
}

class TCallLogPassTest : public platform::fixtures::TTempDirTest {
 protected:
  void TearDown() override {
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }
};

TEST_F(TCallLogPassTest, GoesThroughTheCallsFromTheFirstCallRecordInBlocks) {
  struct TCase {
    int Records;
    std::string Tail;       // bytes of a partial record after them
    std::size_t Block;      // records per read
    std::int64_t KeepLast;  // -1: all of them
    std::int64_t Calls;
    std::vector<std::string> Blocks;
  };
  const TCase cases[] = {
      {0, "", 4, -1, 0, {}},
      {2, "", 4, -1, 0, {}},
      {3, "", 4, -1, 1, {"1:0000002..0000002"}},
      {7, "", 2, -1, 5, {"1:0000002..0000003", "3:0000004..0000005", "5:0000006..0000006"}},
      {7, "part", 4, -1, 5, {"1:0000002..0000005", "5:0000006..0000006"}},
      {7, "", 2, 3, 5, {"3:0000004..0000005", "5:0000006..0000006"}},
      {7, "", 4, 9, 5, {"1:0000002..0000005", "5:0000006..0000006"}},
      {7, "", 4, 0, 5, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Records) + " records, block " + std::to_string(c.Block) +
                 ", last " + std::to_string(c.KeepLast));
    WriteFileBytes("KALMIR.OPS", LogOf(c.Records, c.Tail));
    TCallLogPass pass;
    ASSERT_EQ(pass.Open("KALMIR.OPS", c.Block), platform::kIoOk);
    EXPECT_EQ(pass.Calls(), c.Calls);
    EXPECT_EQ(pass.Name(), "KALMIR.OPS");
    if (c.KeepLast >= 0) pass.KeepLast(c.KeepLast);
    EXPECT_EQ(BlocksOf(pass), c.Blocks);
  }
}

TEST_F(TCallLogPassTest, APassOverTheOpenLogLeavesCallsAppendedMeanwhileToTheNextPass) {
  WriteFileBytes("KALMIR.OPS", LogOf(4));
  ASSERT_TRUE(OpenCallLog());
  TCallLogPass pass;
  ASSERT_EQ(pass.Start(CallLogFile, 1), platform::kIoOk);
  ASSERT_EQ(pass.Calls(), 2);
  CallLogFile.AppendRecord(MakeCallRecord("5550000", "1", "01. 1", " 0:00"));
  EXPECT_EQ(BlocksOf(pass), (std::vector<std::string>{"1:0000002..0000002", "2:0000003..0000003"}));
  ASSERT_EQ(pass.Start(CallLogFile), platform::kIoOk);
  EXPECT_EQ(BlocksOf(pass), (std::vector<std::string>{"1:0000002..5550000"}));
}

TEST_F(TCallLogPassTest, AMissingLogIsAnIoErrorNumber) {
  TCallLogPass pass;
  EXPECT_EQ(pass.Open("KALMIR.OPS"), platform::kIoFileNotFound);
  EXPECT_EQ(pass.Calls(), 0);
}

}  // namespace
}  // namespace kalmir
