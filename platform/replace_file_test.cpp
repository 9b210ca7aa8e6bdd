#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>

#include "platform/file_write.h"
#include "platform/run_error.h"
#include "platform/testing_support.h"

namespace platform {
namespace {

using fixtures::FileExists;
using fixtures::ReadFileBytes;
using fixtures::RunInChild;
using fixtures::WriteFileBytes;

constexpr uid_t kNobody = 65534;

std::set<std::string> Listing(const std::string& folder = ".") {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

class ReplaceFileTest : public fixtures::TTempDirTest {};

TEST_F(ReplaceFileTest, KeepsThePermissionsAndLeavesNoTemporaryFile) {
  WriteFileBytes("f", "old contents");
  chmod("f", 0640);
  const ino_t before = StatOf("f").st_ino;
  const TReplaceResult r = ReplaceFile("f", "new");
  EXPECT_EQ(r.Code, kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "new");
  EXPECT_EQ(StatOf("f").st_mode & 07777, 0640u);
  EXPECT_NE(StatOf("f").st_ino, before) << "a new file renamed over the old one";
  EXPECT_EQ(r.Written, StampOf("f"));
  EXPECT_EQ(Listing(), std::set<std::string>{"f"});
}

TEST_F(ReplaceFileTest, CreatesAMissingFileWithTheUsualPermissions) {
  const mode_t mask = umask(022);
  const TReplaceResult r = ReplaceFile("f", std::string("\0\1", 2));
  umask(mask);
  EXPECT_EQ(r.Code, kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), std::string("\0\1", 2));
  EXPECT_EQ(StatOf("f").st_mode & 07777, 0644u);
}

TEST_F(ReplaceFileTest, ThroughASymbolicLinkKeepsTheLink) {
  mkdir("real", 0755);
  WriteFileBytes("real/f", "old");
  ASSERT_EQ(symlink("real/f", "link"), 0);
  EXPECT_EQ(ReplaceFile("link", "new").Code, kIoOk);
  struct stat st;
  ASSERT_EQ(lstat("link", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes("real/f"), "new");
}

TEST_F(ReplaceFileTest, InAMissingFolderFailsBeforeCreatingAnything) {
  const TReplaceResult r = ReplaceFile("nowhere/f", "new");
  EXPECT_EQ(r.Code, kIoPathNotFound);
  EXPECT_FALSE(r.Created);
}

TEST_F(ReplaceFileTest, AFileWithMoreNamesIsWrittenInPlaceForAllOfThem) {
  WriteFileBytes("f", "old contents, longer than the new");
  ASSERT_EQ(link("f", "g"), 0);
  const ino_t before = StatOf("f").st_ino;
  EXPECT_EQ(ReplaceFile("f", "new").Code, kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "new");
  EXPECT_EQ(ReadFileBytes("g"), "new");
  EXPECT_EQ(StatOf("f").st_ino, before);
  EXPECT_EQ(Listing(), (std::set<std::string>{"f", "g"}));
}

// The program's own files (a side file, a marker): whatever stands in their place, the new
// file takes it as a regular file with one name, and nothing is written anywhere else.
TEST_F(ReplaceFileTest, AnOwnFileTakesThePlaceOfALinkOrASecondNameAndWritesNothingElse) {
  struct {
    const char* What;
    void (*Make)();
  } cases[] = {
      {"a regular file", [] { WriteFileBytes("side", "old"); }},
      {"a link to another file", [] { ASSERT_EQ(symlink("other", "side"), 0); }},
      {"a dangling link", [] { ASSERT_EQ(symlink("nothing", "side"), 0); }},
      {"a second name of another file", [] { ASSERT_EQ(link("other", "side"), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes("other", "other's");
    c.Make();
    EXPECT_EQ(ReplaceOwnFile("side", "new").Code, kIoOk);
    const struct stat st = StatOf("side");
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFileBytes("side"), "new");
    EXPECT_EQ(ReadFileBytes("other"), "other's");
    EXPECT_EQ(Listing(), (std::set<std::string>{"other", "side"}));
    unlink("side");
    unlink("other");
  }
}

TEST_F(ReplaceFileTest, AsRootTheReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
  WriteFileBytes("f", "old");
  ASSERT_EQ(chown("f", kNobody, kNobody), 0);
  ASSERT_EQ(chmod("f", 0604), 0);
  EXPECT_EQ(ReplaceFile("f", "new").Code, kIoOk);
  const struct stat st = StatOf("f");
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFileBytes("f"), "new");
}

// What an unprivileged user may do, with the file and its folder set up by root: the save
// never does more than writing the file would, and keeps what it cannot give a new file.
struct TPermissionCase {
  const char* What;
  mode_t FolderMode;
  uid_t FolderOwner;
  mode_t FileMode;  // 0: no file
  uid_t FileOwner;
  int Code;
  bool Replaced;  // the new bytes are in the file
  bool SameFile;  // written in place: the same inode, owner and mode
};

class ReplaceFileAsUser : public fixtures::TTempDirTest,
                          public ::testing::WithParamInterface<TPermissionCase> {};

TEST_P(ReplaceFileAsUser, DoesWhatWritingTheFileWould) {
  if (geteuid() != 0) GTEST_SKIP() << "sets up files of other owners as root";
  const TPermissionCase& c = GetParam();
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir("d", 0755), 0);
  if (c.FileMode) {
    WriteFileBytes("d/f", "old contents");
    ASSERT_EQ(chown("d/f", c.FileOwner, c.FileOwner), 0);
    ASSERT_EQ(chmod("d/f", c.FileMode), 0);
  }
  ASSERT_EQ(chown("d", c.FolderOwner, c.FolderOwner), 0);
  ASSERT_EQ(chmod("d", c.FolderMode), 0);
  const struct stat before = StatOf("d/f");
  const auto child = RunInChild([] {
    if (!fixtures::DropRootInChild()) _exit(99);
    _exit(ReplaceFile("d/f", "new").Code);
  });
  EXPECT_EQ(child.ExitCode, c.Code);
  const std::string expected = c.Replaced ? "new" : c.FileMode ? "old contents" : "";
  EXPECT_EQ(ReadFileBytes("d/f"), expected);
  if (c.SameFile) {
    const struct stat after = StatOf("d/f");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  EXPECT_EQ(Listing("d").size(), c.FileMode ? 1u : 0u) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFileAsUser,
    ::testing::Values(TPermissionCase{"ReadOnlyFileOfTheUser", 0755, kNobody, 0444, kNobody,
                                      kIoAccessDenied, false, true},
                      TPermissionCase{"AnotherOwnersFileWithoutWriteForOthers", 0777, 0, 0644, 0,
                                      kIoAccessDenied, false, true},
                      TPermissionCase{"FolderNotWritableButTheFileIs", 0755, 0, 0666, kNobody,
                                      kIoOk, true, true},
                      TPermissionCase{"AnotherOwnersWritableFileInTheUsersFolder", 0755, kNobody,
                                      0666, 0, kIoOk, true, true},
                      TPermissionCase{"TheUsersOwnFileInTheUsersFolder", 0755, kNobody, 0640,
                                      kNobody, kIoOk, true, false},
                      TPermissionCase{"NewFileInAFolderNotWritable", 0755, 0, 0, 0, kIoAccessDenied,
                                      false, false}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(ReplaceFileTest, ThatFailsWhileWritingLeavesTheOldFileWhole) {
  const std::string old(3000, 'o');
  WriteFileBytes("f", old);
  // A file size limit below the new contents makes the write fail half-way; the limit holds
  // only in the child.
  const auto child = RunInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const TReplaceResult r = ReplaceFile("f", std::string(5000, 'n'));
    _exit(r.Created ? r.Code : 255);
  });
  EXPECT_EQ(child.ExitCode, kIoWriteError);
  EXPECT_EQ(ReadFileBytes("f"), old);
  EXPECT_EQ(Listing(), std::set<std::string>{"f"});
}

// On a full disk: the replacement fails as a write error and the old file is whole, whether
// it is replaced through a temporary file or written in place (more than one name).
TEST_F(ReplaceFileTest, OnAFullDiskFailsAndKeepsTheOldFile) {
  for (const bool inPlace : {false, true}) {
    const auto child = RunInChild([inPlace] {
      const fixtures::TFullDisk disk = fixtures::SmallDiskInChild();
      if (disk == fixtures::TFullDisk::None) _exit(98);
      const std::string old(5000, 'o');
      WriteFileBytes("f", old);
      if (inPlace && link("f", "g") != 0) _exit(97);
      fixtures::FillDisk(disk, 0);
      const TReplaceResult r = ReplaceFile("f", std::string(64 * 1024, 'n'));
      if (ReadFileBytes("f") != old) _exit(96);
      std::set<std::string> left = Listing();
      left.erase("filler");
      if (left.size() != (inPlace ? 2u : 1u)) _exit(95);
      _exit(r.Code);
    });
    EXPECT_EQ(child.ExitCode, kIoWriteError)
        << (inPlace ? "in place" : "renamed") << " " << child.Err;
  }
}

// A save killed half-way leaves its temporary file; the next clean-up of the folder removes
// it, and only it.
TEST_F(ReplaceFileTest, ATemporaryFileLeftByAKillIsRemovedByTheNextCleanUp) {
  WriteFileBytes("f", "old");
  ASSERT_EQ(RemoveStaleReplacements("."), 0);  // the data folder: its leftovers are known
  const auto child = RunInChild([] {
    PWriteCall = [](int, const void*, std::size_t, off_t) -> ssize_t {
      raise(SIGKILL);
      return -1;
    };
    ReplaceFile("f", "new");
  });
  ASSERT_EQ(child.Signal, SIGKILL);
  EXPECT_EQ(ReadFileBytes("f"), "old");
  const std::set<std::string> left = Listing();
  ASSERT_EQ(left.size(), 2u);
  const std::string temp = *left.rbegin() == "f" ? *left.begin() : *left.rbegin();
  EXPECT_EQ(temp.rfind(".f.", 0), 0u) << temp;
  EXPECT_EQ(temp.substr(temp.size() - 11), ".kalmir-tmp") << temp;

  WriteFileBytes("KALMIR.BOO.Ab12Cd", "a name the old saves gave, now the user's");
  WriteFileBytes(".f.short.kalmir-tmp", "not of the pattern");
  ASSERT_EQ(symlink("f", ".f.Zz9900.kalmir-tmp"), 0);
  EXPECT_EQ(RemoveStaleReplacements("."), 1);
  EXPECT_EQ(Listing(), (std::set<std::string>{"f", "KALMIR.BOO.Ab12Cd", ".f.short.kalmir-tmp",
                                              ".f.Zz9900.kalmir-tmp"}));
}

TEST_F(ReplaceFileTest, CleanUpLeavesATemporaryFileThatIsLockedWhileWritten) {
  WriteFileBytes(".f.Ab12Cd.kalmir-tmp", "being written");
  const int fd = open(".f.Ab12Cd.kalmir-tmp", O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  // Another process cleans up, as a second copy of the program starting would.
  const auto child = RunInChild([] { _exit(RemoveStaleReplacements(".")); });
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_TRUE(FileExists(".f.Ab12Cd.kalmir-tmp"));
  close(fd);
  EXPECT_EQ(RemoveStaleReplacements("."), 1);
  EXPECT_FALSE(FileExists(".f.Ab12Cd.kalmir-tmp"));
}

TEST_F(ReplaceFileTest, CreateNewFileNeverTouchesAnExistingOne) {
  EXPECT_EQ(CreateNewFile("f", "fresh"), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "fresh");
  EXPECT_EQ(CreateNewFile("f", "again"), kIoAccessDenied);
  EXPECT_EQ(ReadFileBytes("f"), "fresh");
  EXPECT_EQ(CreateNewFile("nowhere/f", "x"), kIoPathNotFound);
}

TEST_F(ReplaceFileTest, StampTellsAChangedFileFromTheSame) {
  WriteFileBytes("f", "one");
  const TFileStamp first = StampOf("f");
  EXPECT_TRUE(first.Exists);
  EXPECT_EQ(StampOf("f"), first);
  EXPECT_EQ(ReplaceFile("f", "two").Code, kIoOk);
  EXPECT_NE(StampOf("f"), first);
  EXPECT_FALSE(StampOf("missing").Exists);
}

}  // namespace
}  // namespace platform
