#include "platform/files/file_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <fstream>

#include "platform/files/testing_support.h"

namespace platform {
namespace {

using FileWatchTest = fixtures::TTempDirTest;

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// An append by anyone wakes a poll on the descriptor; taking the change quiets it again.
TEST_F(FileWatchTest, AppendWakesThePollUntilTaken) {
  fixtures::WriteFileBytes("log", "ab");
  TFileWatch watch("log");
  ASSERT_GE(watch.Fd(), 0);
  EXPECT_FALSE(Readable(watch.Fd(), 0));
  EXPECT_FALSE(watch.TakeChanges());

  std::ofstream("log", std::ios::app | std::ios::binary) << "cd";
  EXPECT_TRUE(Readable(watch.Fd(), 5000));
  EXPECT_TRUE(watch.TakeChanges());
  EXPECT_FALSE(Readable(watch.Fd(), 0));
  EXPECT_FALSE(watch.TakeChanges());
}

TEST_F(FileWatchTest, MissingFileGivesNoDescriptor) {
  TFileWatch watch("absent");
  EXPECT_EQ(watch.Fd(), -1);
  EXPECT_FALSE(watch.TakeChanges());
}

}  // namespace
}  // namespace platform
