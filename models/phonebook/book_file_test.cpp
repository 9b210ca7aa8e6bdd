#include "models/phonebook/book_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/phonebook/testing_book_file.h"
#include "platform/files/replace_file.h"
#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::RunInChild;
using platform::fixtures::WriteFileBytes;
using testing::Entries;
using testing::FolderListing;
using testing::Rec;

class TBookFileTest : public testing::TBookFolderTest {
 protected:
  // Reads the phone book, which must come out as want says.
  std::unique_ptr<TBookCollection> Load(TBookRead want = TBookRead::Whole) {
    TBookRead outcome = TBookRead::CannotRead;
    std::unique_ptr<TBookCollection> book(ReadBook(Book, outcome));
    EXPECT_EQ(outcome, want);
    return book;
  }
};

TEST_F(TBookFileTest, RecordsInAnyOrderLoadSortedAndSaveInOrder) {
  WriteFileBytes("KALMIR.BOO", Rec("5550002", "b") + Rec("-------", "dash") + Rec("5550001", "a") +
                                   Rec("1234567", " "));
  auto book = Load();
  EXPECT_EQ(Entries(*book),
            (std::vector<std::string>{"-------|dash", "1234567| ", "5550001|a", "5550002|b"}));
  ASSERT_TRUE(WriteBook(Book, *book));
  EXPECT_FALSE(BookModified);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("-------", "dash") + Rec("1234567", " ") +
                                             Rec("5550001", "a") + Rec("5550002", "b"));
}

TEST_F(TBookFileTest, RepeatedNumberKeepsTheFirstRecordAndIsSavedOnce) {
  WriteFileBytes("KALMIR.BOO", Rec("5550001", "first") + Rec("5550001", "second"));
  auto book = Load();
  EXPECT_EQ(Entries(*book), (std::vector<std::string>{"5550001|first"}));
  ASSERT_TRUE(WriteBook(Book, *book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("5550001", "first"));
}

TEST_F(TBookFileTest, EmptyFileLoadsEmptyAndSavesEmpty) {
  WriteFileBytes("KALMIR.BOO", "");
  auto book = Load();
  EXPECT_EQ(book->Count(), 0);
  ASSERT_TRUE(WriteBook(Book, *book));
  EXPECT_TRUE(FileExists("KALMIR.BOO"));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), "");
}

TEST_F(TBookFileTest, TrailingPartialRecordIsDroppedByTheNextSave) {
  WriteFileBytes("KALMIR.BOO", Rec("5550001", "a") + Rec("5550002", "b").substr(0, 20));
  auto book = Load();
  EXPECT_EQ(book->Count(), 1);
  ASSERT_TRUE(WriteBook(Book, *book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("5550001", "a"));
}

TEST_F(TBookFileTest, LengthBytesBeyondTheFieldsAreTakenAsTheirCapacity) {
  std::string rec(48, 'x');
  rec[0] = '\xFF';
  rec[8] = '\x28';  // 40, one beyond the comment's 39
  WriteFileBytes("KALMIR.BOO", rec);
  auto book = Load();
  ASSERT_EQ(book->Count(), 1);
  EXPECT_EQ(book->GetField(0, 0), std::string(7, 'x'));
  EXPECT_EQ(book->GetField(0, 1), std::string(39, 'x'));
}

TEST_F(TBookFileTest, LongNumbersAndCommentsAreCutWhenSaved) {
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("123456789", std::string(45, 'c')));
  ASSERT_TRUE(WriteBook(Book, book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("1234567", std::string(39, 'c')));
}

TEST_F(TBookFileTest, SaveKeepsThePermissionsOfTheOldFile) {
  WriteFileBytes("KALMIR.BOO", Rec("1", "old"));
  ASSERT_EQ(chmod("KALMIR.BOO", 0640), 0);
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("2", "new"));
  ASSERT_TRUE(WriteBook(Book, book));
  struct stat st;
  ASSERT_EQ(stat("KALMIR.BOO", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("2", "new"));
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"KALMIR.BOO"}));
}

TEST_F(TBookFileTest, WriteIntoAMissingFolderFailsAndKeepsBookModified) {
  Book = TBookFile(BoundBookName("nodir/B"));
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("1", " "));
  EXPECT_FALSE(WriteBook(Book, book));
  EXPECT_TRUE(BookModified);
  EXPECT_FALSE(FileExists("nodir"));
}

// A write that fails half-way through (here at a file-size limit) leaves the old file as it
// was, and no temporary file behind.
TEST_F(TBookFileTest, WriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const std::string old = Rec("1", "old") + Rec("2", "old");
  WriteFileBytes("KALMIR.BOO", old);
  const auto r = RunInChild([this] {
    TBookCollection book(0, kBookDelta);
    testing::FillPastTheFileSizeLimit(book);
    const bool written = WriteBook(Book, book);
    std::_Exit(written ? 10 : BookModified ? 0 : 11);
  });
  EXPECT_EQ(r.ExitCode, 0) << "10: written anyway, 11: not kept modified";
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), old);
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"KALMIR.BOO"}));
}

TEST_F(TBookFileTest, MissingPhoneBookCannotBeOpenedAndIsNotCreated) {
  Book = TBookFile(BoundBookName("NOBOOK.BOO"));
  EXPECT_EQ(Load(TBookRead::CannotOpen), nullptr);
  EXPECT_FALSE(FileExists("NOBOOK.BOO"));
}

TEST_F(TBookFileTest, MoreRecordsThanThePhoneBookHoldsReadTheFirst) {
  constexpr int kMost = tv::TCollection::MaxCollectionSize;
  const std::string bytes = testing::OversizedBookBytes(20);
  WriteFileBytes("KALMIR.BOO", bytes);
  auto book = Load(TBookRead::FirstPart);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->Count(), kMost);
  EXPECT_EQ(book->GetField(kMost - 1, 0), std::to_string(1000000 + kMost - 1));
  EXPECT_EQ(Book.RecordsLeftOut, 20);
  ASSERT_TRUE(WriteBook(Book, *book));
  EXPECT_EQ(Book.RecordsLeftOut, 0) << "the file now holds the whole phone book";
}

// The file is read in blocks: a number that comes back after a long run of another, past the
// first block, is still the later one and dropped.
TEST_F(TBookFileTest, ARepeatedNumberPastALongRunKeepsTheFirstRecord) {
  std::string bytes = Rec("5550001", "first");
  for (int i = 0; i < 5000; ++i) bytes += Rec("5550002", i == 0 ? "run" : "again");
  bytes += Rec("5550001", "late") + Rec("5550003", "last");
  WriteFileBytes("KALMIR.BOO", bytes);
  auto book = Load();
  EXPECT_EQ(Entries(*book),
            (std::vector<std::string>{"5550001|first", "5550002|run", "5550003|last"}));
  EXPECT_EQ(Book.RecordsLeftOut, 0);
}

TEST_F(TBookFileTest, ReadingAnotherFileLeavesTheBookFileAlone) {
  WriteFileBytes("KALMIR.BOO", Rec("1", "book"));
  WriteFileBytes("OTHER.BOO", Rec("2", "other"));
  auto book = Load();
  TBookRead outcome;
  std::unique_ptr<TBookCollection> other(ReadBookFrom(BoundBookName("OTHER.BOO"), outcome));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Entries(*other), (std::vector<std::string>{"2|other"}));
  // What a save compares with is still the book file as loaded.
  EXPECT_FALSE(BookChangedOnDisk(Book));
  WriteFileBytes("KALMIR.BOO", Rec("3", "changed"));
  EXPECT_TRUE(BookChangedOnDisk(Book));
}

// Each book held apart remembers its own file: reading, writing or changing one tells nothing
// of the other.
TEST_F(TBookFileTest, TwoBooksHeldApartEachKnowTheirOwnFile) {
  WriteFileBytes("KALMIR.BOO", Rec("1", "book"));
  WriteFileBytes("OTHER.BOO", Rec("2", "other"));
  TBookFile other(BoundBookName("OTHER.BOO"));
  auto book = Load();
  TBookRead outcome;
  std::unique_ptr<TBookCollection> theirs(ReadBook(other, outcome));
  ASSERT_NE(theirs, nullptr);
  WriteFileBytes("OTHER.BOO", Rec("2", "changed"));
  EXPECT_FALSE(BookChangedOnDisk(Book));
  EXPECT_TRUE(BookChangedOnDisk(other));
  ASSERT_TRUE(WriteBook(Book, *theirs));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("2", "other"));
  EXPECT_TRUE(BookChangedOnDisk(other));
  EXPECT_FALSE(BookChangedOnDisk(TBookFile(BoundBookName("KALMIR.BOO"))))
      << "a book never read or written knows no file to compare with";
}

// A name from settings that others may change is held inside their folder: one that leads out
// is neither read nor written, so another member cannot point this user's saves at her files.
// The user's own settings may name any file.
TEST_F(TBookFileTest, ANameFromSettingsOthersMayChangeStaysInTheirFolder) {
  const std::string notes = Rec("5550009", "private");
  WriteFileBytes("notes.txt", notes);
  ASSERT_EQ(mkdir("data", 0700), 0);
  ASSERT_EQ(mkdir("data/sub", 0700), 0);
  ASSERT_EQ(symlink("..", "data/out"), 0);
  ASSERT_EQ(chdir("data"), 0);
  WriteFileBytes("KALMIR.BOO", Rec("1", "book"));
  WriteFileBytes("sub/B.BOO", Rec("2", "book"));
  struct {
    std::string Name;
    bool Within;
  } cases[] = {
      {"KALMIR.BOO", true},    {"sub/B.BOO", true},         {Dir + "/data/KALMIR.BOO", true},
      {"../notes.txt", false}, {Dir + "/notes.txt", false}, {"out/notes.txt", false},
  };
  for (const auto& c : cases) {
    for (bool bounded : {true, false}) {
      SCOPED_TRACE(c.Name + (bounded ? ", bounded" : ", the user's own settings"));
      Book = TBookFile(BoundBookName(c.Name, bounded ? "." : ""));
      const bool allowed = c.Within || !bounded;
      TBookRead outcome = TBookRead::Whole;
      std::unique_ptr<TBookCollection> book(ReadBook(Book, outcome));
      EXPECT_EQ(outcome, allowed ? TBookRead::Whole : TBookRead::CannotOpen);
      TBookCollection mine(4, 4);
      mine.Insert(new TBookEntry("5550001", "mine"));
      EXPECT_EQ(WriteBook(Book, mine), allowed);
      if (!c.Within) {
        EXPECT_EQ(ReadFileBytes(Dir + "/notes.txt"), allowed ? Rec("5550001", "mine") : notes);
        WriteFileBytes(Dir + "/notes.txt", notes);
      }
    }
  }
}

// Two copies of the program on one book: a save asks first when the file on disk is no longer
// what this copy last read or wrote.
struct TOnDiskCase {
  const char* What;
  std::function<void()> Meanwhile;  // what another program does to the file after the load
  bool Changed;
};

class TBookOnDisk : public TBookFileTest, public ::testing::WithParamInterface<TOnDiskCase> {};

TEST_P(TBookOnDisk, TellsWhetherAnotherProgramChangedTheFile) {
  WriteFileBytes("KALMIR.BOO", Rec("1", "one") + Rec("2", "two"));
  auto book = Load();
  GetParam().Meanwhile();
  EXPECT_EQ(BookChangedOnDisk(Book), GetParam().Changed);
  // Once this copy has written the file, that is what counts.
  ASSERT_TRUE(WriteBook(Book, *book));
  EXPECT_FALSE(BookChangedOnDisk(Book));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TBookOnDisk,
    ::testing::Values(
        TOnDiskCase{"Nothing", [] {}, false},
        TOnDiskCase{"AnotherCopySavedMore",
                    [] {
                      const std::string more = Rec("1", "one") + Rec("2", "two") + Rec("3", "3");
                      ASSERT_EQ(platform::ReplaceFile("KALMIR.BOO", more).Code, 0);
                    },
                    true},
        TOnDiskCase{"SameSizeOtherBytesInPlace",
                    [] { WriteFileBytes("KALMIR.BOO", Rec("1", "ONE") + Rec("2", "two")); }, true},
        TOnDiskCase{"TheSameBytesWrittenAnew",
                    [] {
                      const std::string same = ReadFileBytes("KALMIR.BOO");
                      ASSERT_EQ(platform::ReplaceFile("KALMIR.BOO", same).Code, 0);
                    },
                    false},
        TOnDiskCase{"OnlyTouched",
                    [] { ASSERT_EQ(utimensat(AT_FDCWD, "KALMIR.BOO", nullptr, 0), 0); }, false},
        TOnDiskCase{"Removed", [] { ASSERT_EQ(unlink("KALMIR.BOO"), 0); }, false}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(TBookFileTest, AFreshBookIsMadeOnlyWhereThereIsNone) {
  EXPECT_EQ(CreateFreshBook("NEW.BOO"), platform::kIoOk);
  EXPECT_EQ(ReadFileBytes("NEW.BOO"), Rec("", "") + Rec(" ", ""));
  WriteFileBytes("KALMIR.BOO", Rec("1", "keep"));
  EXPECT_NE(CreateFreshBook("KALMIR.BOO"), platform::kIoOk);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("1", "keep"));
}

// Long books are read many records at a time; which record stays, and whether the book
// counts as whole, must not depend on where one read ends and the next begins.
TEST_F(TBookFileTest, ALongBookLoadsAsItsRecordsComeWhereverTheReadsEnd) {
  constexpr int kMost = tv::TCollection::MaxCollectionSize;
  auto number = [](int i) { return std::to_string(1000000 + i); };
  struct TCase {
    const char* What;
    int Distinct;    // numbers, each first with the comment "a"
    int Repeated;    // then the first of them again, with the comment "b"
    int Afterwards;  // then new numbers again
    TBookRead Want;
    int Entries;
  } const cases[] = {
      {"repeats in later reads", 3000, 2500, 0, TBookRead::Whole, 3000},
      {"a full book, then only repeats", kMost, 3000, 0, TBookRead::Whole, kMost},
      {"a full book, repeats, then one more", kMost, 3000, 1, TBookRead::FirstPart, kMost},
      {"one short of full, then two more", kMost - 1, 0, 2, TBookRead::FirstPart, kMost},
  };
  for (const TCase& c : cases) {
    std::string bytes;
    for (int i = 0; i < c.Distinct; ++i) bytes += Rec(number(i), "a");
    for (int i = 0; i < c.Repeated; ++i) bytes += Rec(number(i), "b");
    for (int i = 0; i < c.Afterwards; ++i) bytes += Rec(number(c.Distinct + i), "c");
    WriteFileBytes("KALMIR.BOO", bytes);
    TBookRead outcome = TBookRead::CannotRead;
    std::unique_ptr<TBookCollection> book(ReadBook(Book, outcome));
    ASSERT_NE(book, nullptr) << c.What;
    EXPECT_EQ(outcome, c.Want) << c.What;
    EXPECT_EQ(book->Count(), c.Entries) << c.What;
    int comments[3] = {};
    book->ForEach(
        [&](tv::TObject* item) { ++comments[static_cast<TBookEntry*>(item)->Comment[0] - 'a']; });
    EXPECT_EQ(comments[1], 0) << c.What << ": a repeat replaced the first record";
    EXPECT_EQ(comments[0], std::min(c.Distinct, kMost)) << c.What;
  }
}

}  // namespace
}  // namespace kalmir
