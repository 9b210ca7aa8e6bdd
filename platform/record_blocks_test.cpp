#include "platform/record_blocks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/run_error.h"
#include "platform/testing_support.h"

namespace platform {
namespace {

using fixtures::WriteFileBytes;

class TRecordBlockReaderTest : public fixtures::TTempDirTest {};

TEST_F(TRecordBlockReaderTest, ReadsWholeRecordsInBlocksUpToTheEnd) {
  WriteFileBytes("f", "aaaabbbbccccdd");  // three records and a partial one
  TRecordBlockReader reader(4);
  ASSERT_EQ(reader.Open("f"), kIoOk);
  TRecordNo count = 0;
  ASSERT_EQ(reader.Size(count), kIoOk);
  EXPECT_EQ(count, 3);
  char buf[8];
  std::size_t got = 0;
  ASSERT_EQ(reader.Read(0, buf, 2, got), kIoOk);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buf, 8), "aaaabbbb");
  ASSERT_EQ(reader.Read(2, buf, 2, got), kIoOk);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(std::string(buf, 4), "cccc");
  ASSERT_EQ(reader.Read(5, buf, 2, got), kIoOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader.Close(), kIoOk);
}

TEST_F(TRecordBlockReaderTest, AReadOnlyFileOpens) {
  WriteFileBytes("f", "aaaa");
  chmod("f", 0444);
  TRecordBlockReader reader(4);
  EXPECT_EQ(reader.Open("f"), kIoOk);
}

TEST_F(TRecordBlockReaderTest, OpenFailuresAreRunTimeNumbers) {
  mkdir("folder", 0755);
  const struct {
    const char* Name;
    int Expected;
  } cases[] = {
      {"missing", kIoFileNotFound}, {"nowhere/f", kIoPathNotFound}, {"folder", kIoAccessDenied}};
  for (const auto& c : cases) {
    TRecordBlockReader reader(4);
    EXPECT_EQ(reader.Open(c.Name), c.Expected) << c.Name;
    EXPECT_FALSE(reader.IsOpen()) << c.Name;
  }
}

}  // namespace
}  // namespace platform
