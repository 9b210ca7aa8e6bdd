#include "models/phonebook/book_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "models/phonebook/testing_book_file.h"

namespace kalmir {
namespace {

using platform::fixtures::WriteFileBytes;
using testing::Rec;

// Each renewal told as its path and "read N", "again N", "part N" or "cannot".
class TBookNamesTest : public testing::TBookFolderTest {
 protected:
  TBookNames::TRenewed Told() {
    return [this](const TBookRenewal& r) {
      const std::string count = std::to_string(r.Numbers);
      Renewals.push_back(r.Path + (!r.Read       ? " cannot"
                                   : r.FirstPart ? " part " + count
                                   : r.First     ? " read " + count
                                                 : " again " + count));
    };
  }
  std::vector<std::string> Renewals;
};

TEST_F(TBookNamesTest, NamesComeFromTheFileAsLastReadAndAChangedFileIsReadAgain) {
  WriteFileBytes("KALMIR.BOO", Rec("-", "") + Rec("--", "") + Rec("5550001", "Anna"));
  TBookNames names(BoundBookName("KALMIR.BOO"), Told());
  EXPECT_EQ(names.CommentFor("5550001"), "Anna");
  EXPECT_EQ(names.CommentFor("555000"), "");
  EXPECT_EQ(names.Count(), 3);
  // Saving writes a new file and renames it over the old one: a new stamp.
  WriteFileBytes("KALMIR.BOO.new",
                 Rec("-", "") + Rec("--", "") + Rec("5550001", "Boris") + Rec("5550002", "Vera"));
  ASSERT_EQ(std::rename("KALMIR.BOO.new", "KALMIR.BOO"), 0);
  EXPECT_EQ(names.CommentFor("5550001"), "Boris");
  EXPECT_EQ(names.CommentFor("5550002"), "Vera");
  EXPECT_EQ(Renewals, (std::vector<std::string>{"KALMIR.BOO read 1", "KALMIR.BOO again 2"}));
}

TEST_F(TBookNamesTest, ABookThatCannotBeReadIsToldOnceUntilItCanBeReadAgain) {
  TBookNames names(BoundBookName("KALMIR.BOO"), Told());
  EXPECT_EQ(names.CommentFor("5550001"), "");
  names.Reload();
  EXPECT_EQ(names.CommentFor("5550001"), "");
  WriteFileBytes("KALMIR.BOO", Rec("-", "") + Rec("--", "") + Rec("5550001", "Anna"));
  EXPECT_EQ(names.CommentFor("5550001"), "Anna");
  WriteFileBytes("OTHER.BOO", testing::OversizedBookBytes(1));
  names.Reload(BoundBookName("OTHER.BOO"));
  EXPECT_EQ(names.CommentFor("1000000"), " ");
  EXPECT_EQ(Renewals, (std::vector<std::string>{"KALMIR.BOO cannot", "KALMIR.BOO again 1",
                                                "OTHER.BOO part 16378"}));
}

TEST_F(TBookNamesTest, ANameThatLeavesTheBoundOfItsSettingsIsNotRead) {
  ASSERT_EQ(mkdir("sub", 0700), 0);
  const std::string book = Rec("-", "") + Rec("--", "") + Rec("5550001", "Anna");
  WriteFileBytes("KALMIR.BOO", book);
  WriteFileBytes("sub/KALMIR.BOO", book);
  struct TCase {
    std::string Name, Bound, Comment;
  };
  for (const TCase& c : {TCase{"KALMIR.BOO", "sub", ""}, TCase{"sub/KALMIR.BOO", "sub", "Anna"},
                         TCase{"KALMIR.BOO", "", "Anna"}}) {
    SCOPED_TRACE(c.Name + " within " + c.Bound);
    TBookNames names(BoundBookName(c.Name, c.Bound));
    EXPECT_EQ(names.CommentFor("5550001"), c.Comment);
  }
}

}  // namespace
}  // namespace kalmir
