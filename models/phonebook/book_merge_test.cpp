/*
 * Checks the merge rules on small books, one full book and a table of three-sided cases. Most
 * tests offer entries to a book, then compare the whole book as "number|comment" strings along
 * with the outcome or the counts, so a wrong tally fails even when the book comes out right. The
 * last test checks the digest by itself, since the three-sided merge relies on it to tell an
 * unchanged comment from a changed one.
 */
#include "models/phonebook/book_merge.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/phonebook/testing_book_file.h"
#include "tv/base/collection.h"

namespace kalmir {
namespace {

using testing::Entries;

// An entry as the import offers it.
struct TOffered {
  std::string Phone;
  std::string Comment;
  int Line = 0;
};

// Brings the number to exactly seven characters, so "12" matches a stored "12" followed by five
// spaces; an unpadded one would be added as a separate number.
TOffered Entry(std::string phone, std::string comment, int line = 1) {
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
    // Nothing is added or removed in these cases, so only a replacement may mark the book as
    // changed.
    EXPECT_EQ(merge.Counts().Changed(), c.Outcome == TMergeOutcome::Replaced) << c.What;
  }
}

TEST(BookMergeTest, ANumberTwiceInTheFileMeetsItsFirstComing) {
  TBookCollection book(10, 5);
  TBookMerge keep(book, false);
  keep.Offer(Entry("5551234", "first", 1));
  keep.Offer(Entry("5551234", "second", 2));
  EXPECT_EQ(Entries(book), std::vector<std::string>{"5551234|first"});
  EXPECT_EQ(keep.Counts().Added, 1);
  EXPECT_EQ(keep.Counts().Kept, 1);
  // The second offer counts in both Kept and KeptOther, because its comment differs from the first
  // one's.
  EXPECT_EQ(keep.Counts().KeptOther, 1);
}

TEST(BookMergeTest, AFullBookRefusesNewNumbersButStillTakesReplacements) {
  TBookCollection book(tv::TCollection::MaxCollectionSize, 0);
  // The numbers run upwards from 1000000, all seven digits long, so "1000000" is held and
  // "9999999" is not.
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
  // A refused number must leave no trace in the book, not just return Full.
  EXPECT_FALSE(book.Search("9999999", at));
}

TEST(BookMergeTest, EntriesAddedToABookWithoutItsLeadingEntriesAreNamed) {
  TBookCollection empty(10, 5);
  TBookMerge merge(empty, false);
  merge.Offer(Entry("3", "c", 7));
  merge.Offer(Entry("1", "a", 5));
  merge.Offer(Entry("2", "b", 6));
  EXPECT_EQ(merge.AddedOutOfSight(2), (std::vector<int>{5, 6}));

  // The entries "" and " " sort before every digit, so the added "1" stands third and no line is
  // reported.
  TBookCollection fresh(10, 5);
  fresh.Insert(new TBookEntry("", ""));
  fresh.Insert(new TBookEntry(" ", ""));
  TBookMerge intoFresh(fresh, false);
  intoFresh.Offer(Entry("1", "a", 5));
  EXPECT_TRUE(intoFresh.AddedOutOfSight(2).empty());
}

// One number's comment in each of the three books; nullptr: that book does not hold it.
struct TSides {
  const char* What;
  const char* Base;
  const char* Ours;
  const char* Theirs;
  const char* After;
  // The counter that must be 1 for the case. With nullptr no counter is checked, only that
  // Changed() is false.
  int TMergeCounts::*Counted;
};

TEST(BookMergeTest, AChangedFileTakesWhatEachSideAloneChanged) {
  const TSides cases[] = {
      {"nobody changed it", "a", "a", "a", "a", nullptr},
      {"they added it", nullptr, nullptr, "t", "t", &TMergeCounts::Added},
      {"they changed it", "a", "a", "t", "t", &TMergeCounts::Replaced},
      {"they removed it", "a", "a", nullptr, nullptr, &TMergeCounts::Removed},
      {"we changed it", "a", "o", "a", "o", nullptr},
      {"we removed it", "a", nullptr, "a", nullptr, nullptr},
      {"we added it", nullptr, "o", nullptr, "o", nullptr},
      {"both changed it: ours wins", "a", "o", "t", "o", &TMergeCounts::KeptOther},
      {"both added it: ours wins", nullptr, "o", "t", "o", &TMergeCounts::KeptOther},
      {"we changed what they removed", "a", "o", nullptr, "o", nullptr},
      {"they changed what we removed", "a", nullptr, "t", "t", &TMergeCounts::Added},
  };
  for (const TSides& c : cases) {
    TBookCollection base(10, 5), ours(10, 5), theirs(10, 5);
    // All three books share this entry, so a merge that disturbs a number nobody changed fails in
    // every case.
    for (TBookCollection* book : {&base, &ours, &theirs})
      book->Insert(new TBookEntry("1      ", "x"));
    if (c.Base) base.Insert(new TBookEntry("5551234", c.Base));
    if (c.Ours) ours.Insert(new TBookEntry("5551234", c.Ours));
    if (c.Theirs) theirs.Insert(new TBookEntry("5551234", c.Theirs));
    const TMergeCounts counts = MergeChangedBook(ours, TBookDigest(base), theirs);
    std::vector<std::string> after{"1      |x"};
    if (c.After) after.push_back(std::string("5551234|") + c.After);
    EXPECT_EQ(Entries(ours), after) << c.What;
    // KeptOther is the one counter named in the table that goes with an unchanged book: the other
    // side's comment was turned down and ours stayed.
    EXPECT_EQ(counts.Changed(), c.Counted && c.Counted != &TMergeCounts::KeptOther) << c.What;
    if (c.Counted) {
      EXPECT_EQ(counts.*c.Counted, 1) << c.What;
    }
  }
}

// The digest tells each number of the book, the two leading ones ("" and " ") too, and
// whether its comment is still the same; a number it never held has none.
TEST(BookMergeTest, TheDigestKnowsEachNumberAndItsComment) {
  TBookCollection book(10, 5);
  for (const char* phone : {"", " ", "12     ", "5551234"})
    book.Insert(new TBookEntry(phone, std::string("c") + phone));
  const TBookDigest digest(book);
  ASSERT_EQ(digest.Count(), 4u);
  for (const char* phone : {"", " ", "12     ", "5551234"}) {
    EXPECT_EQ(digest.CommentHash(phone), TBookDigest::HashOf(std::string("c") + phone)) << phone;
    // An empty result would also pass this check; the line before it is what proves that the
    // number was found.
    EXPECT_NE(digest.CommentHash(phone), TBookDigest::HashOf("other")) << phone;
  }
  // The unpadded "12" has length 2 where the stored number has 7, so their keys differ and nothing
  // is found.
  EXPECT_EQ(digest.CommentHash("12"), std::nullopt);
  EXPECT_EQ(digest.CommentHash("5551235"), std::nullopt);
  std::vector<std::string> phones;
  for (std::size_t i = 0; i < digest.Count(); ++i) phones.push_back(digest.PhoneAt(i));
  // The digest hands out numbers in the order of its packed keys, so they are sorted before being
  // compared.
  std::sort(phones.begin(), phones.end());
  EXPECT_EQ(phones, (std::vector<std::string>{"", " ", "12     ", "5551234"}));
}

}  // namespace
}  // namespace kalmir
