#include "exchange/book_merge.h"

#include <gtest/gtest.h>

#include "models/phonebook/testing_book_file.h"
#include "tv/base/collection.h"

namespace kalmir {
namespace {

using testing::Entries;

TImportedEntry Entry(std::string phone, std::string comment, int line = 1) {
  phone.resize(7, ' ');
  return {phone, comment, line};
}

TEST(BookMergeTest, ANumberTheBookHoldsKeepsItsCommentUnlessReplacing) {
  const struct {
    const char* What;
    bool Replace;
    const char* Comment;
    TMergeOutcome Outcome;
    const char* After;
  } cases[] = {
      {"other comment, kept", false, "new", TMergeOutcome::Kept, "old"},
      {"other comment, replaced", true, "new", TMergeOutcome::Replaced, "new"},
      {"same comment, replacing", true, "old", TMergeOutcome::Kept, "old"},
  };
  for (const auto& c : cases) {
    TBookCollection book(10, 5);
    // The record dialog pads a number to seven characters, as the import does.
    book.Insert(new TBookEntry("12     ", "old"));
    TBookMerge merge(book, c.Replace);
    EXPECT_EQ(merge.Offer(Entry("12", c.Comment)), c.Outcome) << c.What;
    EXPECT_EQ(Entries(book), std::vector<std::string>{std::string("12     |") + c.After}) << c.What;
    EXPECT_EQ(merge.Counts().Changed(), c.Outcome == TMergeOutcome::Replaced) << c.What;
  }
}

TEST(BookMergeTest, ANumberTwiceInTheFileIsARepeatOfItsFirstLine) {
  const struct {
    const char* What;
    bool InBook;  // the book held the number before, with "old"
    bool Replace;
    const char* Second;  // the second line's comment; the first is "first"
    TMergeRepeat Expected;
    const char* After;
    bool Changed;
  } cases[] = {
      {"new, other comment",
       false,
       false,
       "second",
       {1, TMergeRepeat::Kept, "first"},
       "first",
       true},
      {"new, other comment, replacing",
       false,
       true,
       "second",
       {1, TMergeRepeat::Replaced, "first"},
       "second",
       true},
      {"new, same comment", false, true, "first", {1, TMergeRepeat::Same, "first"}, "first", true},
      {"held, kept twice", true, false, "second", {1, TMergeRepeat::Kept, "old"}, "old", false},
      {"held, replaced twice",
       true,
       true,
       "second",
       {1, TMergeRepeat::Replaced, "first"},
       "second",
       true},
  };
  for (const auto& c : cases) {
    TBookCollection book(10, 5);
    if (c.InBook) book.Insert(new TBookEntry("5551234", "old"));
    TBookMerge merge(book, c.Replace);
    merge.Offer(Entry("5551234", "first", 1));
    EXPECT_EQ(merge.Offer(Entry("5551234", c.Second, 2)), TMergeOutcome::Repeated) << c.What;
    EXPECT_EQ(merge.LastRepeat().Earlier, c.Expected.Earlier) << c.What;
    EXPECT_EQ(merge.LastRepeat().Done, c.Expected.Done) << c.What;
    EXPECT_EQ(merge.LastRepeat().Comment, c.Expected.Comment) << c.What;
    EXPECT_EQ(Entries(book), std::vector<std::string>{std::string("5551234|") + c.After}) << c.What;
    // A repeat is counted apart, never as kept or replaced.
    const TMergeCounts& n = merge.Counts();
    EXPECT_EQ(n.Added + n.Kept + n.Replaced, 1) << c.What;
    EXPECT_EQ(n.Repeated, 1) << c.What;
    EXPECT_EQ(n.Changed(), c.Changed) << c.What;
    // A third line names the first, not the second.
    EXPECT_EQ(merge.Offer(Entry("5551234", "third", 3)), TMergeOutcome::Repeated) << c.What;
    EXPECT_EQ(merge.LastRepeat().Earlier, 1) << c.What;
  }
}

TEST(BookMergeTest, AFullBookRefusesNewNumbersButStillTakesReplacements) {
  TBookCollection book(tv::TCollection::MaxCollectionSize, 0);
  for (int i = 0; i < tv::TCollection::MaxCollectionSize; ++i)
    book.Insert(new TBookEntry(std::to_string(1000000 + i), "x"));
  ASSERT_EQ(book.Count(), tv::TCollection::MaxCollectionSize);
  TBookMerge merge(book, true);
  EXPECT_EQ(merge.Offer(Entry("9999999", "new")), TMergeOutcome::Full);
  EXPECT_EQ(merge.Offer(Entry("1000000", "new")), TMergeOutcome::Replaced);
  EXPECT_EQ(book.Count(), tv::TCollection::MaxCollectionSize);
  EXPECT_EQ(merge.Counts().Full, 1);
  EXPECT_EQ(merge.Counts().Replaced, 1);
  int at = 0;
  EXPECT_FALSE(book.Search("9999999", at));
}

TEST(BookMergeTest, EntriesAddedToABookWithoutItsLeadingEntriesAreNamed) {
  TBookCollection empty(10, 5);
  TBookMerge merge(empty, false);
  merge.Offer(Entry("3", "c", 7));
  merge.Offer(Entry("1", "a", 5));
  merge.Offer(Entry("2", "b", 6));
  EXPECT_EQ(merge.AddedOutOfSight(2), (std::vector<int>{5, 6}));

  TBookCollection fresh(10, 5);
  fresh.Insert(new TBookEntry("", ""));
  fresh.Insert(new TBookEntry(" ", ""));
  TBookMerge intoFresh(fresh, false);
  intoFresh.Offer(Entry("1", "a", 5));
  EXPECT_TRUE(intoFresh.AddedOutOfSight(2).empty());
}

}  // namespace
}  // namespace kalmir
