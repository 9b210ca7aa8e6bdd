#include "platform/replacing_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "platform/run_error.h"
#include "platform/testing_support.h"

namespace platform {
namespace {

using fixtures::ReadFileBytes;
using fixtures::RunInChild;
using fixtures::WriteFileBytes;

class TReplacingFileTest : public fixtures::TTempDirTest {
 protected:
  // Every name in the folder, hidden ones included.
  static std::set<std::string> Entries(const char* folder = ".") {
    std::set<std::string> names;
    DIR* d = opendir(folder);
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
    return names;
  }
};

TEST_F(TReplacingFileTest, PiecesBecomeTheFileOnlyAtCommit) {
  WriteFileBytes("f", "old");
  chmod("f", 0640);
  TReplacingFile file;
  ASSERT_EQ(file.Open("f"), kIoOk);
  EXPECT_FALSE(file.InPlace());
  ASSERT_EQ(file.Write("new "), kIoOk);
  ASSERT_EQ(file.Write(std::string(100000, 'x')), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"f"});  // nothing named while it is written
  ASSERT_EQ(file.Commit(), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "new " + std::string(100000, 'x'));
  struct stat st;
  ASSERT_EQ(stat("f", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), std::set<std::string>{"f"});
}

TEST_F(TReplacingFileTest, AbandonedContentsLeaveTheOldFileAndNoTrace) {
  WriteFileBytes("f", "old");
  {
    TReplacingFile file;
    ASSERT_EQ(file.Open("f"), kIoOk);
    ASSERT_EQ(file.Write("half"), kIoOk);
  }
  EXPECT_EQ(ReadFileBytes("f"), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"f"});
}

TEST_F(TReplacingFileTest, AKilledWriterLeavesNoFileBehind) {
  WriteFileBytes("f", "old");
  const auto child = RunInChild([] {
    TReplacingFile file;
    if (file.Open("f") != kIoOk || file.Write("half") != kIoOk) _exit(1);
    raise(SIGKILL);
  });
  EXPECT_EQ(child.Signal, SIGKILL);
  EXPECT_EQ(ReadFileBytes("f"), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"f"});
}

TEST_F(TReplacingFileTest, ANewFileGetsTheUsualPermissions) {
  const mode_t mask = umask(027);
  TReplacingFile file;
  ASSERT_EQ(file.Open("new"), kIoOk);
  ASSERT_EQ(file.Write("x"), kIoOk);
  ASSERT_EQ(file.Commit(), kIoOk);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat("new", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TReplacingFileTest, OpenFailuresComeBeforeAnythingIsMade) {
  mkdir("folder", 0755);
  struct TCase {
    const char* Name;
    int Expected;
  } const cases[] = {{"nowhere/f", kIoPathNotFound}, {"folder", kIoAccessDenied}};
  for (const TCase& c : cases) {
    TReplacingFile file;
    EXPECT_EQ(file.Open(c.Name), c.Expected) << c.Name;
    EXPECT_FALSE(file.IsOpen()) << c.Name;
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"folder"});
}

TEST_F(TReplacingFileTest, AFileTheUserMayNotWriteIsNotReplaced) {
  chmod(Dir.c_str(), 0777);
  WriteFileBytes("f", "old");
  chmod("f", 0444);
  const auto child = RunInChild([] {
    if (!fixtures::DropRootInChild()) _exit(200);
    TReplacingFile file;
    _exit(file.Open("f"));
  });
  EXPECT_EQ(child.ExitCode, kIoAccessDenied);
  EXPECT_EQ(ReadFileBytes("f"), "old");
}

TEST_F(TReplacingFileTest, AWritableFileInAFolderThatTakesNoNewNamesIsWrittenInPlace) {
  mkdir("locked", 0777);
  WriteFileBytes("locked/f", "old");
  chmod("locked/f", 0666);
  chmod("locked", 0555);
  chmod(Dir.c_str(), 0777);
  const auto child = RunInChild([] {
    if (!fixtures::DropRootInChild()) _exit(200);
    TReplacingFile file;
    if (file.Open("locked/f") != kIoOk) _exit(1);
    if (!file.InPlace()) _exit(2);
    if (file.Write("new") != kIoOk || file.Commit() != kIoOk) _exit(3);
    TReplacingFile fresh;
    _exit(fresh.Open("locked/g") == kIoAccessDenied ? 0 : 4);
  });
  chmod("locked", 0755);
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(ReadFileBytes("locked/f"), "new");
  EXPECT_EQ(Entries("locked"), std::set<std::string>{"f"});
}

TEST_F(TReplacingFileTest, WhatCannotBeReplacedIsWrittenInPlace) {
  // A device: renaming over it would take it away.
  {
    TReplacingFile file;
    ASSERT_EQ(file.Open("/dev/null"), kIoOk);
    EXPECT_TRUE(file.InPlace());
    ASSERT_EQ(file.Write("gone"), kIoOk);
    ASSERT_EQ(file.Commit(), kIoOk);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // A file with a second name: both names see the new contents.
  WriteFileBytes("f", "old");
  ASSERT_EQ(link("f", "g"), 0);
  TReplacingFile file;
  ASSERT_EQ(file.Open("g"), kIoOk);
  EXPECT_TRUE(file.InPlace());
  ASSERT_EQ(file.Write("new"), kIoOk);
  ASSERT_EQ(file.Commit(), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "new");
  EXPECT_EQ(ReadFileBytes("g"), "new");
}

TEST_F(TReplacingFileTest, ALinkKeepsPointingAtTheReplacedFile) {
  mkdir("real", 0755);
  WriteFileBytes("real/f", "old");
  ASSERT_EQ(symlink("real/f", "link"), 0);
  TReplacingFile file;
  ASSERT_EQ(file.Open("link"), kIoOk);
  ASSERT_EQ(file.Write("new"), kIoOk);
  ASSERT_EQ(file.Commit(), kIoOk);
  struct stat st;
  ASSERT_EQ(lstat("link", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes("real/f"), "new");
  EXPECT_EQ(Entries("real"), std::set<std::string>{"f"});
}

TEST_F(TReplacingFileTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const std::string old(3000, 'o');
  WriteFileBytes("f", old);
  // A file size limit makes the write fail as a full disk would; it holds only in the child.
  const auto child = RunInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    TReplacingFile file;
    if (file.Open("f") != kIoOk) _exit(1);
    _exit(file.Write(std::string(5000, 'n')));
  });
  EXPECT_EQ(child.ExitCode, kIoWriteError);
  EXPECT_EQ(ReadFileBytes("f"), old);
  EXPECT_EQ(Entries(), std::set<std::string>{"f"});
}

}  // namespace
}  // namespace platform
