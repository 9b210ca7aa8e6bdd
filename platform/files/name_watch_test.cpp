/*
 * Checks TNameWatch on real files in a temporary folder: writes in place, renames over the name
 * and changes behind a link must wake it, while other names and writes not yet closed must not.
 * The tests look at both the descriptor, through Readable, and the answer of TakeChanges.
 */
#include "platform/files/name_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files/testing_support.h"

namespace platform {
namespace {

using NameWatchTest = fixtures::TTempDirTest;

// With ms at 0 this asks for the state now; a larger value is only the longest wait, as poll
// returns once an event is there.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// Renames a finished file over path, so the name gets a new inode and a watch on the old one alone
// would miss later writes.
void Replace(const std::string& path, const std::string& bytes) {
  fixtures::WriteFileBytes(path + ".new", bytes);
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

// Every way of writing the file wakes the watch, again and again: a replacement does not
// leave the watch behind on the file that went.
TEST_F(NameWatchTest, EveryWriteOfTheNameWakesIt) {
  ASSERT_EQ(mkdir("books", 0700), 0);
  fixtures::WriteFileBytes("books/book", "ab");
  ASSERT_EQ(symlink("books/book", "link"), 0);
  const struct {
    const char* What;
    const char* Watched;
    std::function<void()> Write;
  } cases[] = {
      {"written in place", "books/book",
       [] { std::ofstream("books/book", std::ios::binary) << "cd"; }},
      {"replaced by rename", "books/book", [] { Replace("books/book", "ef"); }},
      {"replaced twice", "books/book",
       [] {
         Replace("books/book", "gh");
         Replace("books/book", "ij");
       }},
      {"the end of a link replaced", "link", [] { Replace("books/book", "kl"); }},
      {"the end of a link written", "link",
       [] { std::ofstream("books/book", std::ios::binary) << "mn"; }},
  };
  for (const auto& c : cases) {
    TNameWatch watch(c.Watched);
    ASSERT_GE(watch.Fd(), 0) << c.What;
    // The second round uses a watch that has already reported once, so it fails if the first
    // change left nothing armed.
    for (int round = 0; round < 2; ++round) {
      EXPECT_FALSE(Readable(watch.Fd(), 0)) << c.What;
      c.Write();
      EXPECT_TRUE(Readable(watch.Fd(), 5000)) << c.What;
      EXPECT_TRUE(watch.TakeChanges()) << c.What;
      EXPECT_FALSE(watch.TakeChanges()) << c.What;
    }
  }
}

TEST_F(NameWatchTest, OtherNamesOfTheFolderAndUnfinishedWritesDoNotCount) {
  fixtures::WriteFileBytes("book", "ab");
  TNameWatch watch("book");
  ASSERT_GE(watch.Fd(), 0);
  fixtures::WriteFileBytes("other", "x");
  Replace("other", "y");
  {
    std::ofstream half("book", std::ios::app | std::ios::binary);
    half << "cd" << std::flush;
    // The bytes are written but the file is still open, so no IN_CLOSE_WRITE has come. This call
    // also drains the events of other, leaving the close below to wake the poll.
    EXPECT_FALSE(watch.TakeChanges());
  }
  EXPECT_TRUE(Readable(watch.Fd(), 5000));
  EXPECT_TRUE(watch.TakeChanges());
}

TEST_F(NameWatchTest, AFolderThatIsNotThereGivesNoDescriptor) {
  TNameWatch watch("absent/book");
  EXPECT_EQ(watch.Fd(), -1);
  EXPECT_FALSE(watch.TakeChanges());
}

}  // namespace
}  // namespace platform
