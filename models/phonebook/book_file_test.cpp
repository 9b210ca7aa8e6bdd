#include "models/phonebook/book_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/phonebook/testing_book_file.h"
#include "platform/testing_support.h"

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
    std::unique_ptr<TBookCollection> book(ReadBook(outcome));
    EXPECT_EQ(outcome, want);
    return book;
  }
};

TEST_F(TBookFileTest, RecordsInAnyOrderLoadSortedAndSaveInOrder) {
  WriteFileBytes("KALMIR.BOO", Rec("5550002", "b") + Rec("-------", "dash") +
                                   Rec("5550001", "a") + Rec("1234567", " "));
  auto book = Load();
  EXPECT_EQ(Entries(*book), (std::vector<std::string>{"-------|dash", "1234567| ",
                                                      "5550001|a", "5550002|b"}));
  ASSERT_TRUE(WriteBook(*book));
  EXPECT_FALSE(BookModified);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("-------", "dash") + Rec("1234567", " ") +
                                             Rec("5550001", "a") + Rec("5550002", "b"));
}

TEST_F(TBookFileTest, RepeatedNumberKeepsTheFirstRecordAndIsSavedOnce) {
  WriteFileBytes("KALMIR.BOO", Rec("5550001", "first") + Rec("5550001", "second"));
  auto book = Load();
  EXPECT_EQ(Entries(*book), (std::vector<std::string>{"5550001|first"}));
  ASSERT_TRUE(WriteBook(*book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("5550001", "first"));
}

TEST_F(TBookFileTest, EmptyFileLoadsEmptyAndSavesEmpty) {
  WriteFileBytes("KALMIR.BOO", "");
  auto book = Load();
  EXPECT_EQ(book->Count(), 0);
  ASSERT_TRUE(WriteBook(*book));
  EXPECT_TRUE(FileExists("KALMIR.BOO"));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), "");
}

TEST_F(TBookFileTest, TrailingPartialRecordIsDroppedByTheNextSave) {
  WriteFileBytes("KALMIR.BOO", Rec("5550001", "a") + Rec("5550002", "b").substr(0, 20));
  auto book = Load();
  EXPECT_EQ(book->Count(), 1);
  ASSERT_TRUE(WriteBook(*book));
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
  ASSERT_TRUE(WriteBook(book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("1234567", std::string(39, 'c')));
}

TEST_F(TBookFileTest, SaveKeepsThePermissionsOfTheOldFile) {
  WriteFileBytes("KALMIR.BOO", Rec("1", "old"));
  ASSERT_EQ(chmod("KALMIR.BOO", 0640), 0);
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("2", "new"));
  ASSERT_TRUE(WriteBook(book));
  struct stat st;
  ASSERT_EQ(stat("KALMIR.BOO", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("2", "new"));
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"KALMIR.BOO"}));
}

TEST_F(TBookFileTest, WriteIntoAMissingFolderFailsAndKeepsBookModified) {
  BookFileName = "nodir/B";
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("1", " "));
  EXPECT_FALSE(WriteBook(book));
  EXPECT_TRUE(BookModified);
  EXPECT_FALSE(FileExists("nodir"));
}

// A write that fails half-way through (here at a file-size limit) leaves the old file as it
// was, and no temporary file behind.
TEST_F(TBookFileTest, WriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const std::string old = Rec("1", "old") + Rec("2", "old");
  WriteFileBytes("KALMIR.BOO", old);
  const auto r = RunInChild([] {
    TBookCollection book(0, kBookDelta);
    testing::FillPastTheFileSizeLimit(book);
    const bool written = WriteBook(book);
    std::_Exit(written ? 10 : BookModified ? 0 : 11);
  });
  EXPECT_EQ(r.ExitCode, 0) << "10: written anyway, 11: not kept modified";
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), old);
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"KALMIR.BOO"}));
}

TEST_F(TBookFileTest, MissingPhoneBookCannotBeOpenedAndIsNotCreated) {
  BookFileName = "NOBOOK.BOO";
  EXPECT_EQ(Load(TBookRead::CannotOpen), nullptr);
  EXPECT_FALSE(FileExists("NOBOOK.BOO"));
}

TEST_F(TBookFileTest, MoreRecordsThanThePhoneBookHoldsReadTheFirst) {
  constexpr int kMost = tv::TCollection::MaxCollectionSize;
  std::string bytes;
  for (int i = 0; i < kMost + 20; ++i) bytes += Rec(std::to_string(1000000 + i), " ");
  WriteFileBytes("KALMIR.BOO", bytes);
  auto book = Load(TBookRead::FirstPart);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->Count(), kMost);
  EXPECT_EQ(book->GetField(kMost - 1, 0), std::to_string(1000000 + kMost - 1));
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
    std::unique_ptr<TBookCollection> book(ReadBook(outcome));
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
