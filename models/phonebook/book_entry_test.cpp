#include "models/phonebook/book_entry.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kalmir {
namespace {

std::vector<std::string> Phones(const TBookCollection& book) {
  std::vector<std::string> out;
  for (int i = 0; i < book.Count(); ++i) out.push_back(book.GetField(i, 0));
  return out;
}

TEST(BookEntryTest, NumbersSortByUnsignedBytesWithTheShorterPrefixFirst) {
  struct Case {
    std::string A, B;
    int Order;
  } cases[] = {
      {"123", "123", 0},
      {"", "", 0},
      {"", "0", -1},
      {"123", "1234", -1},         // a prefix comes first
      {"123", "123 ", -1},         // trailing spaces count
      {" 123", "123", -1},         // and leading ones too
      {"-99", "000", -1},          // "-" before the digits
      {"9999999", "\x80", -1},     // cp866 letters after all of ASCII
      {"\x80", "\xFF", -1},
      {"12-4567", "1234567", -1},
      {"A", "a", -1},              // no case folding
      {"2", "10", 1},              // text, not numbers
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComparePhones(c.A, c.B), c.Order) << '"' << c.A << "\" vs \"" << c.B << '"';
    EXPECT_EQ(ComparePhones(c.B, c.A), -c.Order) << '"' << c.B << "\" vs \"" << c.A << '"';
  }
}

TEST(BookEntryTest, EntriesGoToTheirSortedPlaceAndTheFirstOfANumberStays) {
  TBookCollection book(0, 5);
  const std::pair<const char*, const char*> entries[] = {
      {"555", "first"}, {"\x80", ""}, {"-12", ""}, {"555 ", ""}, {"555", "later"}, {"100", ""}};
  for (const auto& [phone, comment] : entries) book.Insert(new TBookEntry(phone, comment));
  EXPECT_EQ(Phones(book), (std::vector<std::string>{"-12", "100", "555", "555 ", "\x80"}));
  int at;
  ASSERT_TRUE(book.Search("555", at));
  EXPECT_EQ(book.GetField(at, 1), "first");
}

TEST(BookEntryTest, SearchGivesTheIndexFoundOrWhereTheNumberWouldGo) {
  TBookCollection book(0, 5);
  for (const char* phone : {"200", "400", "600"}) book.Insert(new TBookEntry(phone, " "));
  struct Case {
    const char* Phone;
    bool Found;
    int Index;
  } cases[] = {{"200", true, 0}, {"600", true, 2}, {"1", false, 0},
               {"20", false, 0}, {"2000", false, 1}, {"7", false, 3}};
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_EQ(book.Search(c.Phone, index), c.Found) << c.Phone;
    EXPECT_EQ(index, c.Index) << c.Phone;
  }
}

TEST(BookEntryTest, ReplaceLeavesOneEntryWithTheNewComment) {
  TBookCollection book(0, 5);
  book.Insert(new TBookEntry("111", "old"));
  book.Insert(new TBookEntry("333", "other"));
  EXPECT_TRUE(book.Replace(new TBookEntry("111", "new")));
  EXPECT_TRUE(book.Replace(new TBookEntry("222", "added")));
  EXPECT_EQ(Phones(book), (std::vector<std::string>{"111", "222", "333"}));
  EXPECT_EQ(book.GetField(0, 1), "new");
  EXPECT_EQ(book.GetField(1, 1), "added");
  EXPECT_EQ(book.GetField(1, 7), "");
}

TEST(BookEntryTest, FullPhoneBookRefusesNewNumbersButStillReplaces) {
  TBookCollection book(tv::TCollection::MaxCollectionSize, 5);
  for (int i = 0; i < tv::TCollection::MaxCollectionSize; ++i)
    ASSERT_TRUE(book.Insert(new TBookEntry(std::to_string(100000 + i), " ")));
  EXPECT_FALSE(book.Insert(new TBookEntry("9", " ")));
  EXPECT_FALSE(book.Replace(new TBookEntry("9", " ")));
  EXPECT_TRUE(book.Replace(new TBookEntry("100000", "kept")));
  EXPECT_EQ(book.Count(), tv::TCollection::MaxCollectionSize);
  EXPECT_EQ(book.GetField(0, 1), "kept");
}

TEST(BookEntryTest, CommentForANumberNeedsTheSameNumberExactly) {
  TBookCollection book(4, 5);
  book.Insert(new TBookEntry("5000002", "Иванов"));
  book.Insert(new TBookEntry("500", "short"));
  const struct {
    std::string Number, Comment;
  } kCases[] = {{"5000002", "Иванов"}, {"500", "short"}, {"50", ""}, {"5000002 ", ""},
                {"5000003", ""},       {"", ""}};
  for (const auto& c : kCases) EXPECT_EQ(CommentFor(book, c.Number), c.Comment) << c.Number;
}

}  // namespace
}  // namespace kalmir
