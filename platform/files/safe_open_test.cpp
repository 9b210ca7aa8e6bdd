#include "platform/files/safe_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/record_file.h"
#include "platform/files/replace_file.h"
#include "platform/files/replacing_file.h"
#include "platform/files/testing_shared_folder.h"
#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace platform {
namespace {

using fixtures::kMemberA;
using fixtures::kGroup;
using fixtures::kMemberB;
using fixtures::kService;
using fixtures::ReadFileBytes;
using fixtures::WriteFileBytes;

class SafeOpenTest : public fixtures::TSharedFolderTest {};

// Member A opens a name in a folder for writing; whose link it is and what the folder is
// decide whether her private notes are written through it.
TEST_F(SafeOpenTest, ALinkIsFollowedOnlyWhereNobodyElseCouldHavePutIt) {
  const std::string sticky = Dir + "/sticky", plain = Dir + "/plain";
  MakeFolder(sticky, 0, 0, 01777);
  MakeFolder(plain, 0, 0, 0755);
  struct {
    const char* What;
    std::string Folder;
    uid_t LinkOwner;
    bool Followed;
  } cases[] = {
      {"another member's, in the group's folder", Shared, kMemberB, false},
      {"her own, in the group's folder", Shared, kMemberA, true},
      {"the folder owner's", Shared, kService, true},
      {"root's", Shared, 0, true},
      {"another user's, in a sticky folder", sticky, kMemberB, false},
      {"another user's, in a folder only root may write", plain, kMemberB, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string link = c.Folder + "/KALMIR.BOO";
    MakeLink(Notes, link, c.LinkOwner);
    const fixtures::TChildResult seen = fixtures::RunAsMember(kMemberA, [&] {
      const int fd = OpenDataFile(link, O_WRONLY | O_TRUNC);
      if (fd < 0) {
        std::printf("%d", errno);
        return;
      }
      if (write(fd, "book", 4) != 4) _exit(2);
      close(fd);
      std::printf("0");
    });
    EXPECT_EQ(seen.ExitCode, 0);
    EXPECT_EQ(seen.Out, c.Followed ? "0" : std::to_string(EACCES));
    EXPECT_EQ(ReadFileBytes(Notes), c.Followed ? "book" : "private");
    WriteFileBytes(Notes, "private");
    ASSERT_EQ(unlink(link.c_str()), 0);
  }
}

// Every link of the way is judged where it lies: her own link into the group's folder does not
// make the link another member put there hers.
TEST_F(SafeOpenTest, EachLinkOfAChainIsJudgedInItsOwnFolder) {
  MakeLink(Notes, Shared + "/KALMIR.BOO", kMemberB);
  MakeLink(Shared + "/KALMIR.BOO", Private + "/book", kMemberA);
  const fixtures::TChildResult seen = fixtures::RunAsMember(kMemberA, [&] {
    const TLinkEnd end = FollowDataLinks(Private + "/book");
    std::printf("%d %d", end.Error, OpenDataFile(Private + "/book", O_RDONLY) < 0 ? errno : 0);
  });
  EXPECT_EQ(seen.Out, std::to_string(EACCES) + " " + std::to_string(EACCES));
}

// The ways a data file is written or read, each handed another member's link to A's notes and
// then her own: the first fails as access denied with the notes untouched, the second goes
// through to them (a replacement keeps the link and replaces the file it points to).
TEST_F(SafeOpenTest, EveryWayOfOpeningADataFileRefusesAnotherMembersLink) {
  const std::string link = Shared + "/KALMIR.BOO";
  struct {
    const char* What;
    int (*Run)(const std::string& name);
    std::string Written;  // what the notes hold once the operation went through
  } cases[] = {
      {"a record file reset and written",
       [](const std::string& name) {
         TRecordFile file(4);
         const int rc = file.Reset(name);
         return rc != kIoOk ? rc : file.Write("book");
       },
       "bookate"},
      {"a record file rewritten",
       [](const std::string& name) {
         TRecordFile file(4);
         const int rc = file.Rewrite(name);
         return rc != kIoOk ? rc : file.Write("book");
       },
       "book"},
      {"a record file read",
       [](const std::string& name) {
         TRecordFile file(7);
         char record[7];
         const int rc = file.ResetReadOnly(name);
         return rc != kIoOk ? rc : file.Read(record);
       },
       "private"},
      {"a whole-file replacement",
       [](const std::string& name) { return ReplaceFile(name, "book").Code; }, "book"},
      {"a streamed replacement",
       [](const std::string& name) {
         TReplacingFile file;
         int rc = file.Open(name);
         if (rc == kIoOk) rc = file.Write("book");
         return rc != kIoOk ? rc : file.Commit();
       },
       "book"},
  };
  for (const auto& c : cases) {
    for (uid_t owner : {kMemberB, kMemberA}) {
      SCOPED_TRACE(std::string(c.What) + (owner == kMemberB ? ", B's link" : ", A's link"));
      MakeLink(Notes, link, owner);
      const fixtures::TChildResult seen =
          fixtures::RunAsMember(kMemberA, [&] { std::printf("%d", c.Run(link)); });
      EXPECT_EQ(seen.Out, std::to_string(owner == kMemberB ? kIoAccessDenied : kIoOk));
      EXPECT_EQ(ReadFileBytes(Notes), owner == kMemberB ? "private" : c.Written);
      struct stat st;
      ASSERT_EQ(lstat(link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link stays in either case
      MakeFile(Notes, "private", kMemberA, kMemberA, 0600);
      ASSERT_EQ(unlink(link.c_str()), 0);
    }
  }
}

using SafeOwnFileTest = fixtures::TTempDirTest;

TEST_F(SafeOwnFileTest, OwnFilesAreOpenedOnlyAsRegularFilesWithOneName) {
  WriteFileBytes("other", "other's");
  struct {
    const char* What;
    void (*Make)();
    int Error;  // 0: opened
  } cases[] = {
      {"a regular file", [] { WriteFileBytes("log", "old"); }, 0},
      {"missing: created", [] {}, 0},
      {"a link", [] { ASSERT_EQ(symlink("other", "log"), 0); }, EACCES},
      {"a dangling link", [] { ASSERT_EQ(symlink("nothing", "log"), 0); }, EACCES},
      {"a second name of another file", [] { ASSERT_EQ(link("other", "log"), 0); }, EACCES},
      {"a FIFO, which must not block the open", [] { ASSERT_EQ(mkfifo("log", 0600), 0); }, ENXIO},
      {"a folder", [] { ASSERT_EQ(mkdir("log", 0700), 0); }, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    c.Make();
    const int fd = OpenOwnFile("log", O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_EQ(fd < 0 ? errno : 0, c.Error);
    if (fd >= 0) {
      struct stat st;
      ASSERT_EQ(fstat(fd, &st), 0);
      EXPECT_EQ(st.st_size, 0);  // truncated once it passed
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      close(fd);
    }
    EXPECT_EQ(ReadFileBytes("other"), "other's");  // never truncated through another name
    remove("log");
  }
  EXPECT_FALSE(fixtures::FileExists("nothing"));  // a dangling link makes nothing
}

TEST_F(SafeOwnFileTest, ANameStaysWithinAFolderWhenItsFolderDoes) {
  ASSERT_EQ(mkdir("data", 0700), 0);
  ASSERT_EQ(mkdir("data/sub", 0700), 0);
  ASSERT_EQ(mkdir("datax", 0700), 0);
  ASSERT_EQ(mkdir("elsewhere", 0700), 0);
  ASSERT_EQ(symlink("../elsewhere", "data/out"), 0);
  ASSERT_EQ(symlink("sub", "data/in"), 0);
  const std::string root = ResolvedFolder("data");
  ASSERT_FALSE(root.empty());
  struct {
    std::string Name;
    bool Within;
  } cases[] = {
      {"data/KALMIR.BOO", true},
      {"data/sub/KALMIR.BOO", true},
      {"data/in/KALMIR.BOO", true},
      {Dir + "/data/KALMIR.BOO", true},
      {"data/../KALMIR.BOO", false},
      {"data/sub/../../KALMIR.BOO", false},
      {"data/out/KALMIR.BOO", false},
      {"datax/KALMIR.BOO", false},
      {"/etc/passwd", false},
      {"data/..", false},
      {"data/nothing/KALMIR.BOO", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StaysWithin(root, c.Name), c.Within) << c.Name;
  EXPECT_FALSE(StaysWithin("", "data/KALMIR.BOO"));  // a folder that was not found holds nothing
}

TEST_F(SafeOwnFileTest, OthersMayChangeAFileTheyOwnOrMayWriteOrMayReplace) {
  // Shared: file and folder belong to a group with others in it, else to the user's own group
  // (root's group, of root alone, when Root). Rows marked Root hand out files and groups.
  struct {
    const char* What;
    mode_t Folder, File;
    uid_t FileOwner, FolderOwner;
    bool Shared, Root, Others;
  } cases[] = {
      {"own file in an own folder", 0700, 0600, 0, 0, false, false, false},
      {"readable by all, written by the owner only", 0755, 0644, 0, 0, false, false, false},
      {"world-writable file", 0700, 0606, 0, 0, false, false, true},
      {"own file in a sticky world-writable folder", 01777, 0644, 0, 0, false, false, false},
      {"group-writable file", 0700, 0660, 0, 0, true, true, true},
      {"own file in a group-writable folder", 0770, 0600, 0, 0, true, true, true},
      {"group-writable, for a group of the user alone", 0770, 0660, 0, 0, false, true, false},
      {"another user's file", 0700, 0644, kMemberB, 0, false, true, true},
      {"own file in another user's folder", 0755, 0644, 0, kMemberB, false, true, true},
  };
  const uid_t self = geteuid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Root && self != 0) continue;
    const gid_t group = c.Shared ? kGroup : getegid();
    ASSERT_EQ(mkdir("folder", 0700), 0);
    WriteFileBytes("folder/kalmir.cfg", "x");
    ASSERT_EQ(chown("folder/kalmir.cfg", c.FileOwner ? c.FileOwner : self, group), 0);
    ASSERT_EQ(chown("folder", c.FolderOwner ? c.FolderOwner : self, group), 0);
    ASSERT_EQ(chmod("folder/kalmir.cfg", c.File), 0);
    ASSERT_EQ(chmod("folder", c.Folder), 0);
    EXPECT_EQ(OthersMayChange("folder/kalmir.cfg"), c.Others);
    ASSERT_EQ(chmod("folder", 0700), 0);
    ASSERT_EQ(chown("folder", self, -1), 0);
    ASSERT_EQ(unlink("folder/kalmir.cfg"), 0);
    ASSERT_EQ(rmdir("folder"), 0);
  }
  // A name not there yet is others' to make wherever others may make names.
  ASSERT_EQ(mkdir("sticky", 01777), 0);
  ASSERT_EQ(chmod("sticky", 01777), 0);
  EXPECT_TRUE(OthersMayChange("sticky/kalmir.cfg"));
  EXPECT_FALSE(OthersMayChange("kalmir.cfg"));  // the test's own folder is 0700
}

}  // namespace
}  // namespace platform
