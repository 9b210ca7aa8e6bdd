/*
 * Runs TRecordFile against small files in a temporary folder, with records of 4 bytes so that
 * contents such as "aaaabbbb" show the record borders. A table covers the error numbers; the other
 * tests follow the position, partial records at the end, truncation and opening with fewer rights.
 * Checks that need an unprivileged user or that end the program run in a child process, which
 * reports through its exit code and output.
 */
#include "platform/files/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace platform {
namespace {

using fixtures::FileExists;
using fixtures::ReadFileBytes;
using fixtures::RunInChild;
using fixtures::WriteFileBytes;

constexpr std::size_t kRec = 4;

class TRecordFileTest : public fixtures::TTempDirTest {};

// One row of the failure table: the file to start from, the operation to run and the number its
// last call must give.
struct TErrorCase {
  const char* What;
  const char* Existing;  // contents of "f" before the operation, or nullptr for no file
  std::function<int(TRecordFile&)> Op;
  int Expected;
};

TEST_F(TRecordFileTest, FailuresComeBackAsRunTimeNumbers) {
  mkdir("folder", 0755);
  // A missing f and nowhere/f both fail with ENOENT; they get different numbers because
  // OpenFailure finds the folder of the first and not that of the second.
  const TErrorCase cases[] = {
      {"open of a missing file", nullptr, [](TRecordFile& f) { return f.Reset("f"); },
       kIoFileNotFound},
      {"open in a missing folder", nullptr, [](TRecordFile& f) { return f.Reset("nowhere/f"); },
       kIoPathNotFound},
      {"open below a plain file", "", [](TRecordFile& f) { return f.Reset("f/g"); },
       kIoPathNotFound},
      {"create in a missing folder", nullptr, [](TRecordFile& f) { return f.Rewrite("nowhere/f"); },
       kIoPathNotFound},
      {"open of a folder", nullptr, [](TRecordFile& f) { return f.Reset("folder"); },
       kIoAccessDenied},
      {"read of the record after the last", "abcd",
       [](TRecordFile& f) {
         char rec[kRec];
         f.Reset("f");
         // Seek accepts the position just past the end; it is the read at byte 4 of a 4-byte file
         // that gets nothing and fails.
         f.Seek(1);
         return f.Read(rec);
       },
       kIoReadError},
      {"read of a trailing partial record", "abcdef",
       [](TRecordFile& f) {
         char rec[kRec];
         f.Reset("f");
         // Record 1 starts at byte 4 of 6, so 2 bytes come, and 2 / 4 is no whole record.
         f.Seek(1);
         return f.Read(rec);
       },
       kIoReadError},
      {"read of a run whose last record is partial", "aaaabbbbcc",
       [](TRecordFile& f) {
         char recs[3 * kRec];
         f.Reset("f");
         // Of the 12 bytes wanted 10 are there, which makes 2 whole records where 3 were asked
         // for.
         return f.ReadRecords(recs, 3);
       },
       kIoReadError},
      {"read of a run past the end", "aaaabbbb",
       [](TRecordFile& f) {
         char recs[2 * kRec];
         f.Reset("f");
         // From record 1 only 4 of the 8 bytes wanted are left, so one record comes instead of
         // two.
         f.Seek(1);
         return f.ReadRecords(recs, 2);
       },
       kIoReadError},
      {"read of an empty file", "",
       [](TRecordFile& f) {
         char rec[kRec];
         f.Reset("f");
         return f.Read(rec);
       },
       kIoReadError},
      {"read of a closed file", "abcd",
       [](TRecordFile& f) {
         char rec[kRec];
         return f.Read(rec);
       },
       kIoFileNotOpen},
      {"size of a closed file", "abcd",
       [](TRecordFile& f) {
         TRecordNo n;
         return f.Size(n);
       },
       kIoFileNotOpen},
      {"second close", "abcd",
       [](TRecordFile& f) {
         f.Reset("f");
         f.Close();
         // The first close has set the descriptor to -1, so this one is refused before it reaches
         // the system.
         return f.Close();
       },
       kIoFileNotOpen},
      {"seek before the start", "abcd",
       [](TRecordFile& f) {
         f.Reset("f");
         return f.Seek(-1);
       },
       kIoSeekError},
  };
  for (const auto& c : cases) {
    // Each case starts without the file of the one before. A null Existing then leaves it missing,
    // while an empty string makes a file of no bytes.
    unlink("f");
    if (c.Existing) WriteFileBytes("f", c.Existing);
    // A new object for each case starts closed, which the cases on a closed file rely on.
    TRecordFile file(kRec);
    EXPECT_EQ(c.Op(file), c.Expected) << c.What;
  }
}

// Reset passes no O_CREAT, so a wrong name must not leave an empty file behind.
TEST_F(TRecordFileTest, ResetNeverCreatesTheFile) {
  TRecordFile file(kRec);
  EXPECT_EQ(file.Reset("f"), kIoFileNotFound);
  EXPECT_FALSE(FileExists("f"));
}

TEST_F(TRecordFileTest, RecordsGoWhereTheyArePositioned) {
  TRecordFile file(kRec);
  ASSERT_EQ(file.Rewrite("f"), kIoOk);
  EXPECT_EQ(file.Write("aaaa"), kIoOk);
  EXPECT_EQ(file.Write("bbbb"), kIoOk);  // the position moved on by one record
  EXPECT_EQ(file.Seek(0), kIoOk);
  // This overwrites record 0 and moves the position from 0 to 1, so the read below gives "bbbb"
  // without another Seek.
  EXPECT_EQ(file.Write("cccc"), kIoOk);
  char rec[kRec];
  EXPECT_EQ(file.Read(rec), kIoOk);
  EXPECT_EQ(std::string(rec, kRec), "bbbb");
  TRecordNo n = 0;
  EXPECT_EQ(file.Size(n), kIoOk);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(file.Close(), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "ccccbbbb");
}

TEST_F(TRecordFileTest, ARunOfRecordsIsReadFromThePositionOnAndTheFailedOneMovesNothing) {
  WriteFileBytes("f", "aaaabbbbccccdd");
  TRecordFile file(kRec);
  ASSERT_EQ(file.Reset("f"), kIoOk);
  ASSERT_EQ(file.Seek(1), kIoOk);
  char recs[3 * kRec];
  // Records 1 to 3 would take bytes 4 to 15, but the file has 14.
  EXPECT_EQ(file.ReadRecords(recs, 3), kIoReadError);  // "dd" is no record
  EXPECT_EQ(file.Position(), 1);
  EXPECT_EQ(file.ReadRecords(recs, 2), kIoOk);
  EXPECT_EQ(std::string(recs, 2 * kRec), "bbbbcccc");
  EXPECT_EQ(file.Position(), 3);
  // An empty run succeeds without reading anything and leaves the position alone.
  EXPECT_EQ(file.ReadRecords(recs, 0), kIoOk);
  EXPECT_EQ(file.Position(), 3);
}

TEST_F(TRecordFileTest, TrailingPartialRecordIsNotCountedAndTheNextWriteCompletesIt) {
  WriteFileBytes("f", "aaaabb");
  TRecordFile file(kRec);
  ASSERT_EQ(file.Reset("f"), kIoOk);
  TRecordNo n = 0;
  ASSERT_EQ(file.Size(n), kIoOk);
  EXPECT_EQ(n, 1);
  // The 6 bytes hold one whole record, so n is 1 and the write lands on bytes 4 to 7, over the
  // "bb" that was there.
  ASSERT_EQ(file.Seek(n), kIoOk);
  ASSERT_EQ(file.Write("cccc"), kIoOk);
  ASSERT_EQ(file.Close(), kIoOk);
  EXPECT_EQ(ReadFileBytes("f"), "aaaacccc");
}

TEST_F(TRecordFileTest, BlockReadsGiveWholeRecordsUpToTheEnd) {
  WriteFileBytes("f", "aaaabbbbccccdd");
  TRecordFile file(kRec);
  ASSERT_EQ(file.Reset("f"), kIoOk);
  char buf[4 * kRec];
  TRecordNo got = -1;
  ASSERT_EQ(file.ReadBlock(buf, 2, got), kIoOk);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::string(buf, 2 * kRec), "aaaabbbb");
  // Six bytes remain after the first two records: 6 / 4 gives one record, and the position moves
  // by that one only, not over the "dd".
  ASSERT_EQ(file.ReadBlock(buf, 4, got), kIoOk);
  EXPECT_EQ(got, 1) << "the trailing partial record is not one";
  EXPECT_EQ(std::string(buf, kRec), "cccc");
  // At the end of the file the result is kIoOk with got at 0, so a reading loop has to stop on the
  // count and not on an error.
  ASSERT_EQ(file.ReadBlock(buf, 4, got), kIoOk);
  EXPECT_EQ(got, 0);
}

TEST_F(TRecordFileTest, AReadOnlyOpenReadsAFileTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "as root only: a user's own 0444 file stays theirs to open";
  WriteFileBytes("f", "aaaa");
  chmod("f", 0444);
  // The child gives up root and must still be able to pass through the folder to reach the file.
  chmod(".", 0755);
  const fixtures::TChildResult child = RunInChild([] {
    // The exit codes tell which step went wrong: 4 for giving up root, 1 for the open for writing,
    // 2 for the read-only open or read, 3 for a write that went through.
    if (!fixtures::DropRootInChild()) std::_Exit(4);
    TRecordFile file(kRec);
    char buf[kRec];
    if (file.Reset("f") != kIoAccessDenied) std::_Exit(1);
    if (file.ResetReadOnly("f") != kIoOk || file.Read(buf) != kIoOk) std::_Exit(2);
    // The descriptor was opened with O_RDONLY, so the system must refuse the write.
    std::_Exit(file.Write("bbbb") == kIoOk ? 3 : 0);
  });
  EXPECT_EQ(child.ExitCode, 0);
}

TEST_F(TRecordFileTest, ReadOnlyOpenFailuresAreRunTimeNumbers) {
  mkdir("folder", 0755);
  const struct {
    const char* Name;
    int Expected;
  } cases[] = {
      {"missing", kIoFileNotFound}, {"nowhere/f", kIoPathNotFound}, {"folder", kIoAccessDenied}};
  for (const auto& c : cases) {
    TRecordFile file(kRec);
    EXPECT_EQ(file.ResetReadOnly(c.Name), c.Expected) << c.Name;
    // The folder case does get a descriptor at first; Open closes it again and never stores it in
    // the object.
    EXPECT_FALSE(file.IsOpen()) << c.Name;
  }
}

TEST_F(TRecordFileTest, RewriteTruncatesAnExistingFile) {
  WriteFileBytes("f", "aaaabbbbcccc");
  TRecordFile file(kRec);
  ASSERT_EQ(file.Rewrite("f"), kIoOk);
  // Starts at a value Size cannot give, so the 0 below must have been set by the call.
  TRecordNo n = -1;
  ASSERT_EQ(file.Size(n), kIoOk);
  EXPECT_EQ(n, 0);
  file.Close();
  EXPECT_EQ(ReadFileBytes("f"), "");
}

TEST_F(TRecordFileTest, ReadOnlyFileCannotBeOpenedForWriting) {
  WriteFileBytes("f", "aaaa");
  chmod("f", 0444);
  chmod(Dir.c_str(), 0755);  // so that an unprivileged child can reach it
  const auto r = RunInChild([] {
    if (!fixtures::DropRootInChild()) _exit(99);
    TRecordFile file(kRec);
    // The number from Reset travels as the exit code. Reset asks for reading and writing, which
    // mode 0444 refuses to a user without root's rights.
    _exit(file.Reset("f"));
  });
  EXPECT_EQ(r.ExitCode, kIoAccessDenied);
}

TEST_F(TRecordFileTest, CheckedOperationStopsWithTheRunTimeError) {
  WriteFileBytes("f", "");
  const auto r = RunInChild([] {
    TRecordFile file(kRec);
    // A failed open would end the child with its own number, so it cannot pass for the read error
    // expected below.
    CheckIo(file.Reset("f"));
    char rec[kRec];
    CheckedRead(file, rec);
  });
  // The run-time error number is itself the exit code, and the same number stands in the message
  // on the error output.
  EXPECT_EQ(r.ExitCode, kIoReadError);
  EXPECT_EQ(r.Err, "Runtime error 100\n");
}

}  // namespace
}  // namespace platform
