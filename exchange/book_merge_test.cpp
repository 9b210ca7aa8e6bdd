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

TEST(ImportMergeTest, ANumberTwiceInTheFileIsARepeatOfItsFirstLine) {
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
    TImportMerge merge(book, c.Replace);
    merge.Offer(Entry("5551234", "first", 1));
    EXPECT_EQ(merge.Offer(Entry("5551234", c.Second, 2)), TImportOutcome::Repeated) << c.What;
    EXPECT_EQ(merge.LastRepeat().Earlier, c.Expected.Earlier) << c.What;
    EXPECT_EQ(merge.LastRepeat().Done, c.Expected.Done) << c.What;
    EXPECT_EQ(merge.LastRepeat().Comment, c.Expected.Comment) << c.What;
    EXPECT_EQ(Entries(book), std::vector<std::string>{std::string("5551234|") + c.After}) << c.What;
    // A repeat is counted apart, never as kept or replaced.
    const TMergeCounts& n = merge.Counts();
    EXPECT_EQ(n.Added + n.Kept + n.Replaced, 1) << c.What;
    EXPECT_EQ(merge.Repeated(), 1) << c.What;
    EXPECT_EQ(merge.Changed(), c.Changed) << c.What;
    // A third line names the first, not the second.
    EXPECT_EQ(merge.Offer(Entry("5551234", "third", 3)), TImportOutcome::Repeated) << c.What;
    EXPECT_EQ(merge.LastRepeat().Earlier, 1) << c.What;
  }
}

TEST(ImportMergeTest, ANumberRefusedForAFullBookIsNoRepeat) {
  TBookCollection book(tv::TCollection::MaxCollectionSize, 0);
  for (int i = 0; i < tv::TCollection::MaxCollectionSize; ++i)
    book.Insert(new TBookEntry(std::to_string(1000000 + i), "x"));
  TImportMerge merge(book, false);
  EXPECT_EQ(merge.Offer(Entry("9999999", "a", 1)), TImportOutcome::Full);
  EXPECT_EQ(merge.Offer(Entry("9999999", "a", 2)), TImportOutcome::Full);
  EXPECT_EQ(merge.Offer(Entry("1000000", "x", 3)), TImportOutcome::Kept);
  EXPECT_EQ(merge.Offer(Entry("1000000", "y", 4)), TImportOutcome::Repeated);
  EXPECT_EQ(merge.Repeated(), 1);
  EXPECT_FALSE(merge.Changed());
}

}  // namespace
}  // namespace kalmir
