#include "models/phonebook/book_side_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "models/phonebook/testing_book_file.h"
#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;
using testing::Entries;
using testing::Rec;

// Sets a file's modification time, seconds from an arbitrary origin.
void Touch(const std::string& name, long seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

class TBookSideFileTest : public testing::TBookFolderTest {
 protected:
  void SetUp() override {
    TBookFolderTest::SetUp();
    WriteFileBytes("KALMIR.BOO", Rec("5550001", "saved"));
    Touch("KALMIR.BOO", 1'000'000);
  }
  // A side file of one entry, written at the given time.
  void WriteSide(long seconds, const std::string& comment = "unsaved") {
    TBookCollection book(4, 4);
    book.Insert(new TBookEntry("5550002", comment));
    book.Insert(new TBookEntry("5550001", "saved"));
    ASSERT_TRUE(WriteBookSideFile(Book, book));
    Touch(BookSideFileName(Book), seconds);
  }
};

TEST_F(TBookSideFileTest, IsThePhoneBookInItsOwnFormatBesideTheBook) {
  EXPECT_EQ(BookSideFileName(Book), "KALMIR.BOO.save");
  WriteSide(1'000'010);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO.save"), Rec("5550001", "saved") + Rec("5550002", "unsaved"));
  // Nothing else is touched: the book, and whether it counts as changed.
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("5550001", "saved"));
  EXPECT_TRUE(BookModified);

  TBookRead outcome = TBookRead::CannotRead;
  std::unique_ptr<TBookCollection> read(ReadBookSideFile(Book, outcome));
  EXPECT_EQ(outcome, TBookRead::Whole);
  ASSERT_TRUE(read);
  EXPECT_EQ(Entries(*read), (std::vector<std::string>{"5550001|saved", "5550002|unsaved"}));
}

TEST_F(TBookSideFileTest, FollowsTheNameOfThePhoneBook) {
  ASSERT_EQ(mkdir("books", 0755), 0);
  Book = TBookFile(BoundBookName("books/HOME.BOO"));
  EXPECT_EQ(BookSideFileName(Book), "books/HOME.BOO.save");
  WriteSide(1'000'010);
  EXPECT_TRUE(FileExists("books/HOME.BOO.save"));
}

TEST_F(TBookSideFileTest, IsOfferedWhenItIsThereAndNewerThanTheBook) {
  EXPECT_FALSE(BookSideFileOffered(Book));  // none
  WriteSide(999'990);
  EXPECT_FALSE(BookSideFileOffered(Book));  // older: the book was saved since
  Touch("KALMIR.BOO.save", 1'000'000);
  EXPECT_FALSE(BookSideFileOffered(Book));  // as old
  Touch("KALMIR.BOO.save", 1'000'000, 1);
  EXPECT_TRUE(BookSideFileOffered(Book));
}

TEST_F(TBookSideFileTest, ADeclinedSideFileIsNotOfferedAgainButALaterOneIs) {
  WriteSide(1'000'010);
  ASSERT_TRUE(BookSideFileOffered(Book));
  ASSERT_TRUE(DeclineBookSideFile(Book));
  EXPECT_FALSE(BookSideFileOffered(Book));
  EXPECT_TRUE(FileExists("KALMIR.BOO.save"));  // kept
  EXPECT_TRUE(FileExists("KALMIR.BOO.save.declined"));

  // Written again by a later run: offered again.
  WriteSide(1'000'020, "later");
  EXPECT_TRUE(BookSideFileOffered(Book));
}

TEST_F(TBookSideFileTest, NotOfferedWhenItIsNoFile) {
  ASSERT_EQ(mkdir("KALMIR.BOO.save", 0755), 0);
  EXPECT_FALSE(BookSideFileOffered(Book));
  EXPECT_FALSE(DeclineBookSideFile(Book) && BookSideFileOffered(Book));
}

// The side files are the program's own: one that is a link, or a second name of some other
// file, is never offered nor read, and a new side file or marker takes its place without
// writing through it.
TEST_F(TBookSideFileTest, ALinkOrASecondNameInItsPlaceIsNeitherOfferedNorWrittenThrough) {
  const std::string other = Rec("5550007", "someone else's");
  struct {
    const char* What;
    int (*Make)(const char* target, const char* name);
  } cases[] = {
      {"a link", [](const char* target, const char* name) { return symlink(target, name); }},
      {"a second name", [](const char* target, const char* name) { return link(target, name); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes("other", other);
    Touch("other", 1'000'010);
    ASSERT_EQ(c.Make("other", "KALMIR.BOO.save"), 0);
    EXPECT_FALSE(BookSideFileOffered(Book));
    TBookRead outcome = TBookRead::Whole;
    std::unique_ptr<TBookCollection> read(ReadBookSideFile(Book, outcome));
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(outcome, TBookRead::CannotOpen);
    EXPECT_FALSE(DeclineBookSideFile(Book));

    WriteSide(1'000'020);
    EXPECT_EQ(ReadFileBytes("other"), other);
    EXPECT_TRUE(BookSideFileOffered(Book));  // now a file of its own

    ASSERT_EQ(c.Make("other", "KALMIR.BOO.save.declined"), 0);
    EXPECT_TRUE(DeclineBookSideFile(Book));
    EXPECT_FALSE(BookSideFileOffered(Book));
    EXPECT_EQ(ReadFileBytes("other"), other);
    for (const char* name : {"other", "KALMIR.BOO.save", "KALMIR.BOO.save.declined"})
      ASSERT_EQ(unlink(name), 0);
  }
}

}  // namespace
}  // namespace kalmir
