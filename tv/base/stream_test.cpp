#include "tv/base/stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tv {
namespace {

class DosStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kalmir_stream_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    Path = name;
  }
  void TearDown() override { unlink(Path.c_str()); }
  std::string Path;
};

TEST_F(DosStreamTest, WrittenBytesReadBack) {
  {
    TDosStream out(Path, stCreate);
    ASSERT_EQ(out.Status, stOk);
    EXPECT_TRUE(out.Write("abcdef", 6));
    EXPECT_EQ(out.GetPos(), 6);
  }
  TDosStream in(Path, stOpenRead);
  ASSERT_EQ(in.Status, stOk);
  EXPECT_EQ(in.GetSize(), 6);
  char buf[3];
  in.Seek(2);
  EXPECT_TRUE(in.Read(buf, 3));
  EXPECT_EQ(std::string(buf, 3), "cde");
  EXPECT_EQ(in.GetPos(), 5);
}

TEST_F(DosStreamTest, ReadPastEndZeroFillsAndStaysFailed) {
  {
    TDosStream out(Path, stCreate);
    out.Write("xy", 2);
  }
  TDosStream in(Path, stOpenRead);
  char buf[4] = {'?', '?', '?', '?'};
  EXPECT_FALSE(in.Read(buf, 4));
  EXPECT_EQ(std::string(buf, 4), std::string("xy\0\0", 4));
  EXPECT_EQ(in.Status, stReadError);

  // Sticky: a read that would succeed does nothing until Reset.
  in.Seek(0);
  buf[0] = '?';
  EXPECT_FALSE(in.Read(buf, 1));
  EXPECT_EQ(buf[0], '\0');
  in.Reset();
  in.Seek(1);
  EXPECT_TRUE(in.Read(buf, 1));
  EXPECT_EQ(buf[0], 'y');
}

TEST_F(DosStreamTest, FailuresSetStatusInsteadOfThrowing) {
  TDosStream missing("/nonexistent-dir/x.hlp", stOpenRead);
  EXPECT_EQ(missing.Status, stInitError);
  EXPECT_NE(missing.ErrorInfo, 0);
  char c = '?';
  EXPECT_FALSE(missing.Read(&c, 1));
  EXPECT_EQ(missing.GetSize(), 0);

  TDosStream readOnly(Path, stOpenRead);
  EXPECT_FALSE(readOnly.Write("z", 1));
  EXPECT_EQ(readOnly.Status, stWriteError);

  TDosStream seek(Path, stOpenRead);
  seek.Seek(-1);
  EXPECT_EQ(seek.Status, stError);
}

// A FIFO would leave a reader waiting for a writer that never comes; a folder reads nothing.
TEST_F(DosStreamTest, OnlyARegularFileOpens) {
  const std::string fifo = Path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/tmp")}) {
    TDosStream s(name, stOpenRead);
    EXPECT_EQ(s.Status, stInitError) << name;
    char c;
    EXPECT_FALSE(s.Read(&c, 1)) << name;
  }
  unlink(fifo.c_str());
}

TEST(MemoryStreamTest, ReadsLikeAFile) {
  TMemoryStream s(std::string("\x01\x02\x03", 3));
  EXPECT_EQ(s.GetSize(), 3);
  uint8_t b[2];
  s.Seek(1);
  EXPECT_TRUE(s.Read(b, 2));
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 3);
  s.Seek(10);
  EXPECT_FALSE(s.Read(b, 1));
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(s.Status, stReadError);
}

}  // namespace
}  // namespace tv
