// The rules of a file replacement, once for both of its forms: the whole file at once
// (ReplaceFile, the saves) and streamed in pieces (TReplacingFile, the exports).
#include "platform/files/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>

#include "platform/files/file_write.h"
#include "platform/files/replace_file.h"
#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace platform {
namespace {

using fixtures::FileExists;
using fixtures::ReadFileBytes;
using fixtures::RunInChild;
using fixtures::WriteFileBytes;

constexpr uid_t kNobody = 65534;

// Every name in the folder, hidden ones included.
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

enum class TForm { Whole, Streamed };

// Replaces name with contents in the form given: the streamed one in two pieces. The first
// failure's number, kIoOk when the new file is in place.
int Replace(TForm form, const std::string& name, const std::string& contents) {
  if (form == TForm::Whole) return ReplaceFile(name, contents).Code;
  TReplacingFile file;
  if (const int rc = file.Open(name)) return rc;
  const std::size_t half = contents.size() / 2;
  if (const int rc = file.Write(std::string_view(contents).substr(0, half))) return rc;
  if (const int rc = file.Write(std::string_view(contents).substr(half))) return rc;
  return file.Commit();
}

// One rule: a folder "d" and what is in it, set up as root, then the replacement of d/f by
// "new", as root or as an unprivileged user.
struct TRuleCase {
  const char* What;
  std::function<void()> Make;  // d exists, empty and 0755; the test runs in its parent
  bool AsUser;                 // the replacement drops root first
  int Code;
  const char* After;  // d/f afterwards; nullptr: no file there
  bool SameFile;      // written in place: the same inode, owner and mode
  mode_t Mode;        // d/f's permission bits afterwards, 0 to leave unchecked
};

void PrintTo(const TRuleCase& c, std::ostream* os) { *os << c.What; }

void MakeFile(const char* name, mode_t mode, uid_t owner) {
  WriteFileBytes(name, "old contents, longer than the new");
  ASSERT_EQ(chown(name, owner, owner), 0);
  ASSERT_EQ(chmod(name, mode), 0);
}
void SetFolder(mode_t mode, uid_t owner) {
  ASSERT_EQ(chown("d", owner, owner), 0);
  ASSERT_EQ(chmod("d", mode), 0);
}

class ReplacementRules : public fixtures::TTempDirTest,
                         public ::testing::WithParamInterface<std::tuple<TRuleCase, TForm>> {};

TEST_P(ReplacementRules, DoWhatWritingTheFileWouldAndKeepWhatItIs) {
  const auto& [c, form] = GetParam();
  if (c.AsUser && geteuid() != 0) GTEST_SKIP() << "sets up files of other owners as root";
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir("d", 0755), 0);
  const mode_t mask = umask(022);
  c.Make();
  const struct stat before = StatOf("d/f");
  const auto child = RunInChild([&c, form = form] {
    if (c.AsUser && !fixtures::DropRootInChild()) _exit(99);
    _exit(Replace(form, "d/f", "new"));
  });
  umask(mask);
  chmod("d", 0755);
  EXPECT_EQ(child.ExitCode, c.Code) << child.Err;
  if (c.After)
    EXPECT_EQ(ReadFileBytes("d/f"), c.After);
  else
    EXPECT_FALSE(S_ISREG(StatOf("d/f").st_mode));
  const struct stat after = StatOf("d/f");
  if (c.SameFile) {
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  } else if (c.Code == kIoOk && before.st_ino) {
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
  if (c.Mode) EXPECT_EQ(after.st_mode & 07777, c.Mode);
  std::set<std::string> left = Listing("d");
  for (const char* mine : {"f", "g", "real", "link"}) left.erase(mine);
  EXPECT_TRUE(left.empty()) << "a temporary file was left behind: " << *left.begin();
}

const TRuleCase kRules[] = {
    {"TheUsersFileKeepsItsMode", [] { MakeFile("d/f", 0640, 0); }, false, kIoOk, "new", false,
     0640},
    {"ANewFileGetsTheUsualMode", [] {}, false, kIoOk, "new", false, 0644},
    {"ALinkKeepsPointingAtTheReplacedFile",
     [] {
       ASSERT_EQ(mkdir("d/real", 0755), 0);
       MakeFile("d/real/f", 0600, 0);
       ASSERT_EQ(symlink("real/f", "d/f"), 0);
     },
     false, kIoOk, "new", false, 0600},
    {"AFileWithMoreNamesIsWrittenInPlaceForAllOfThem",
     [] {
       MakeFile("d/f", 0644, 0);
       ASSERT_EQ(link("d/f", "d/g"), 0);
     },
     false, kIoOk, "new", true, 0},
    {"AFolderIsNeverWritten", [] { ASSERT_EQ(mkdir("d/f", 0755), 0); }, false, kIoAccessDenied,
     nullptr, true, 0},
    {"ReadOnlyFileOfTheUser",
     [] {
       MakeFile("d/f", 0444, kNobody);
       SetFolder(0755, kNobody);
     },
     true, kIoAccessDenied, "old contents, longer than the new", true, 0},
    {"AnotherOwnersFileWithoutWriteForOthers",
     [] {
       MakeFile("d/f", 0644, 0);
       SetFolder(0777, 0);
     },
     true, kIoAccessDenied, "old contents, longer than the new", true, 0},
    {"ReadOnlyFolderButTheFileIsWritable",
     [] {
       MakeFile("d/f", 0666, kNobody);
       SetFolder(0755, 0);
     },
     true, kIoOk, "new", true, 0},
    {"AnotherOwnersWritableFileInTheUsersFolder",
     [] {
       MakeFile("d/f", 0666, 0);
       SetFolder(0755, kNobody);
     },
     true, kIoOk, "new", true, 0},
    {"AnotherOwnersWritableFileInAStickyFolder",
     [] {
       MakeFile("d/f", 0666, 0);
       SetFolder(01777, 0);
     },
     true, kIoOk, "new", true, 0},
    {"TheUsersOwnFileInAStickyFolder",
     [] {
       MakeFile("d/f", 0640, kNobody);
       SetFolder(01777, 0);
     },
     true, kIoOk, "new", false, 0640},
    {"TheUsersOwnFileInTheUsersFolder",
     [] {
       MakeFile("d/f", 0640, kNobody);
       SetFolder(0755, kNobody);
     },
     true, kIoOk, "new", false, 0640},
    {"NewFileInAReadOnlyFolder", [] { SetFolder(0755, 0); }, true, kIoAccessDenied, nullptr, false,
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplacementRules,
                         ::testing::Combine(::testing::ValuesIn(kRules),
                                            ::testing::Values(TForm::Whole, TForm::Streamed)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).What) +
                                  (std::get<1>(info.param) == TForm::Whole ? "_Whole"
                                                                           : "_Streamed");
                         });

class ReplacingFileTest : public fixtures::TTempDirTest {};

TEST_F(ReplacingFileTest, InAMissingFolderFailsBeforeCreatingAnything) {
  const TReplaceResult r = ReplaceFile("nowhere/f", "new");
  EXPECT_EQ(r.Code, kIoPathNotFound);
  EXPECT_FALSE(r.Created);
  TReplacingFile file;
  EXPECT_EQ(file.Open("nowhere/f"), kIoPathNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(Listing().empty());
}

TEST_F(ReplacingFileTest, PiecesBecomeTheFileOnlyAtCommit) {
  WriteFileBytes("f", "old");
  TReplacingFile file;
  ASSERT_EQ(file.Open("f"), kIoOk);
  EXPECT_FALSE(file.InPlace());
  ASSERT_EQ(file.Write("new "), kIoOk);
  ASSERT_EQ(file.Write(std::string(100000, 'x')), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "old");
  EXPECT_EQ(Listing(), std::set<std::string>{"f"});  // nothing named while it is written
  ASSERT_EQ(file.Commit(), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "new " + std::string(100000, 'x'));
  EXPECT_EQ(file.Written(), StampOf("f"));
  EXPECT_EQ(Listing(), std::set<std::string>{"f"});
}

TEST_F(ReplacingFileTest, AbandonedContentsLeaveTheOldFileAndNoTrace) {
  WriteFileBytes("f", "old");
  {
    TReplacingFile file;
    ASSERT_EQ(file.Open("f"), kIoOk);
    ASSERT_EQ(file.Write("half"), kIoOk);
  }
  EXPECT_EQ(ReadFileBytes("f"), "old");
  EXPECT_EQ(Listing(), std::set<std::string>{"f"});
}

// A device or a FIFO: renaming over it would take it away, so a streamed output (an export to
// /dev/stdout, to a pipe) is written into it; a whole file (the phone book, the settings) is
// never one, and is refused as a file that cannot be opened for writing.
TEST_F(ReplacingFileTest, ADeviceIsWrittenInPlaceByAStreamAndRefusedAsAWholeFile) {
  EXPECT_EQ(Replace(TForm::Streamed, "/dev/null", "gone"), kIoOk);
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
  EXPECT_EQ(Replace(TForm::Whole, "/dev/null", "gone"), kIoAccessDenied);
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  EXPECT_EQ(Replace(TForm::Whole, "fifo", "gone"), kIoAccessDenied);
  EXPECT_TRUE(S_ISFIFO(StatOf("fifo").st_mode));
}

// The program's own files (a side file, a marker): whatever stands in their place, the new
// file takes it as a regular file with one name, and nothing is written anywhere else.
TEST_F(ReplacingFileTest, AnOwnFileTakesThePlaceOfALinkOrASecondNameAndWritesNothingElse) {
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

TEST_F(ReplacingFileTest, AsRootTheReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
  for (const TForm form : {TForm::Whole, TForm::Streamed}) {
    WriteFileBytes("f", "old");
    ASSERT_EQ(chown("f", kNobody, kNobody), 0);
    ASSERT_EQ(chmod("f", 0604), 0);
    EXPECT_EQ(Replace(form, "f", "new"), kIoOk);
    const struct stat st = StatOf("f");
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFileBytes("f"), "new");
  }
}

TEST_F(ReplacingFileTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const std::string old(3000, 'o');
  for (const TForm form : {TForm::Whole, TForm::Streamed}) {
    WriteFileBytes("f", old);
    // A file size limit below the new contents makes the write fail half-way; the limit
    // holds only in the child.
    const auto child = RunInChild([form] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(Replace(form, "f", std::string(5000, 'n')));
    });
    EXPECT_EQ(child.ExitCode, kIoWriteError);
    EXPECT_EQ(ReadFileBytes("f"), old);
    EXPECT_EQ(Listing(), std::set<std::string>{"f"});
  }
}

// On a full disk: the replacement fails as a write error and the old file is whole, whether
// it is replaced through a temporary file or written in place (more than one name).
TEST_F(ReplacingFileTest, OnAFullDiskFailsAndKeepsTheOldFile) {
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

// Outside the folders the clean-up knows, a killed writer leaves nothing behind.
TEST_F(ReplacingFileTest, AKilledWriterOutsideTheDataFolderLeavesNoFileBehind) {
  WriteFileBytes("f", "old");
  const auto child = RunInChild([] {
    TReplacingFile file;
    if (file.Open("f") != kIoOk || file.Write("half") != kIoOk) _exit(1);
    raise(SIGKILL);
  });
  EXPECT_EQ(child.Signal, SIGKILL);
  EXPECT_EQ(ReadFileBytes("f"), "old");
  EXPECT_EQ(Listing(), std::set<std::string>{"f"});
}

// In the data folder a save killed half-way leaves its temporary file; the next clean-up of
// the folder removes it, and only it.
TEST_F(ReplacingFileTest, ATemporaryFileLeftByAKillIsRemovedByTheNextCleanUp) {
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

TEST_F(ReplacingFileTest, CleanUpLeavesATemporaryFileThatIsLockedWhileWritten) {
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

TEST_F(ReplacingFileTest, CreateNewFileNeverTouchesAnExistingOne) {
  EXPECT_EQ(CreateNewFile("f", "fresh"), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "fresh");
  EXPECT_EQ(CreateNewFile("f", "again"), kIoAccessDenied);
  EXPECT_EQ(ReadFileBytes("f"), "fresh");
  EXPECT_EQ(CreateNewFile("nowhere/f", "x"), kIoPathNotFound);
}

TEST_F(ReplacingFileTest, StampTellsAChangedFileFromTheSame) {
  WriteFileBytes("f", "one");
  const TFileStamp first = StampOf("f");
  EXPECT_TRUE(first.Exists);
  EXPECT_EQ(StampOf("f"), first);
  const TReplaceResult r = ReplaceFile("f", "two");
  EXPECT_EQ(r.Code, kIoOk);
  EXPECT_EQ(r.Written, StampOf("f"));
  EXPECT_NE(StampOf("f"), first);
  EXPECT_FALSE(StampOf("missing").Exists);
}

}  // namespace
}  // namespace platform
