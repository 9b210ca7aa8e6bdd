/*
 * Tests the phone book rules at two levels: CheckBookEdit alone against a table of fields, then
 * ApplyBookEdit and DeleteBookEntry against a real collection. The fixture gives each of its tests
 * a book that already holds the two leading entries, and Listing turns the rest into one string to
 * compare. Steps within a fixture test build on each other, so their order matters.
 */
#include "web/site/book_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp866.h"
#include "tv/base/collection.h"

namespace kalmir {
namespace {

std::string Cp(std::string_view utf8) { return text::Cp866FromUtf8(utf8); }

// Leaves OriginalStored false; the table test sets it from its own column, and ApplyBookEdit sets
// it for a number it finds in the book.
TBookEdit Edit(std::string number, std::string comment, std::optional<std::string> original = {}) {
  TBookEdit edit;
  edit.Number = std::move(number);
  edit.Comment = std::move(comment);
  edit.Original = std::move(original);
  return edit;
}

TEST(BookRules, TheRecordDialogsCharactersPaddingAndLengths) {
  struct TCase {
    std::string Number, Comment;
    std::optional<std::string> Original;
    bool Stored;
    // An empty Field means the edit must be accepted; otherwise it names the field at fault, and
    // Phone and StoredComment are not compared.
    std::string Phone, StoredComment, Field;
  } cases[] = {
      {"123", "", {}, false, "123    ", " ", ""},
      {"1234567", "Иван", {}, false, "1234567", Cp("Иван"), ""},
      {"12-45", "Ёжик ё", {}, false, "12-45  ", Cp("Ёжик ё"), ""},
      {"123   ", "x", {}, false, "123    ", "x", ""},  // the padding, typed
      {"", "x", {}, false, "", "", "number"},
      {"   ", "x", {}, false, "", "", "number"},
      {"12345678", "x", {}, false, "", "", "number"},
      {"12 3", "x", {}, false, "", "", "number"},
      {"12P", "x", {}, false, "", "", "number"},
      {"١٢", "x", {}, false, "", "", "number"},
      {"123", std::string(39, 'a'), {}, false, "123    ", std::string(39, 'a'), ""},
      {"123", std::string(40, 'a'), {}, false, "", "", "comment"},
      {"123", std::string(39, 'a') + "я", {}, false, "", "", "comment"},
      {"123", "€", {}, false, "", "", "comment"},
      {"123", "a\tb", {}, false, "", "", "comment"},
      {"123", "\xff", {}, false, "", "", "comment"},
      {"123", "<script>", {}, false, "123    ", "<script>", ""},
      // A stored number is kept as it is; typed anew, it is held to the rules.
      {"12 P", "x", "12 P", true, "12 P", "x", ""},
      {"12 P", "x", "12 P", false, "", "", "number"},
      {"12 Q", "x", "12 P", true, "", "", "number"},
      {" ", "x", " ", true, "", "", "number"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("[" + c.Number + "] [" + c.Comment + "]");
    TBookEdit edit = Edit(c.Number, c.Comment, c.Original);
    edit.OriginalStored = c.Stored;
    const TBookChange change = CheckBookEdit(edit);
    EXPECT_EQ(change.Ok, c.Field.empty());
    EXPECT_EQ(change.Field, c.Field);
    if (change.Ok) {
      EXPECT_EQ(change.Phone, c.Phone);
      EXPECT_EQ(change.Comment, c.StoredComment);
    } else {
      EXPECT_FALSE(change.Message.empty());
    }
  }
  EXPECT_EQ(CheckBookEdit(Edit("", "x")).Message, "Поле \"Телефон\" должно быть заполнено");
}

class BookRulesBook : public ::testing::Test {
 protected:
  // These take indexes 0 and 1, which ShownEntry hides; without them the first entries a test adds
  // would be out of reach.
  void SetUp() override {
    Book.Insert(new TBookEntry("", " "));
    Book.Insert(new TBookEntry(" ", " "));
  }
  std::string Listing() const {
    std::string out;
    for (int i = 2; i < Book.Count(); ++i)
      out += Book.EntryAt(i)->Phone + "|" + Book.EntryAt(i)->Comment + ";";
    return out;
  }
  TBookCollection Book{10, 5};
};

TEST_F(BookRulesBook, AddChangeAndDeleteAsTheWindowDoes) {
  // 222 goes in before 111, so that the listing shows the book ordering its entries by number.
  EXPECT_TRUE(ApplyBookEdit(Book, Edit("222", "b")).Ok);
  EXPECT_TRUE(ApplyBookEdit(Book, Edit("111", "a")).Ok);
  EXPECT_EQ(Listing(), "111    |a;222    |b;");
  // A new entry of a number the book has takes its place.
  EXPECT_TRUE(ApplyBookEdit(Book, Edit("111", "A")).Ok);
  EXPECT_EQ(Listing(), "111    |A;222    |b;");
  // A change to another entry's number replaces that entry too.
  EXPECT_TRUE(ApplyBookEdit(Book, Edit("222", "moved", std::string("111    "))).Ok);
  EXPECT_EQ(Listing(), "222    |moved;");
  EXPECT_EQ(DeleteBookEntry(Book, "333    ").Status, 404);
  // The leading entries are not the user's to touch.
  EXPECT_EQ(DeleteBookEntry(Book, " ").Status, 404);
  EXPECT_EQ(DeleteBookEntry(Book, "").Status, 404);
  EXPECT_TRUE(DeleteBookEntry(Book, "222    ").Ok);
  EXPECT_EQ(Listing(), "");
  // Only the two leading entries are left, so the refused deletions did not remove them.
  EXPECT_EQ(Book.Count(), 2);
}

TEST_F(BookRulesBook, AFullBookRefusesANewNumberWithTheWindowsMessage) {
  // Starts at 2 for the two leading entries: 16378 more fill the book to 16380. The numbers run
  // from 1000002 to 1016379, all distinct and 7 digits long, so they need no padding.
  for (int i = 2; i < tv::TCollection::MaxCollectionSize; ++i)
    ASSERT_TRUE(Book.Replace(new TBookEntry(std::to_string(1000000 + i), " ")));
  const TBookChange full = ApplyBookEdit(Book, Edit("42", "x"));
  EXPECT_EQ(full.Status, 409);
  // The number appears as padded: "42" with five spaces, then the space that belongs to the text.
  EXPECT_EQ(full.Message, "Записная книжка заполнена (16380 записей): номер 42      не добавлен.");
  // A number it holds is still changed in place.
  EXPECT_TRUE(ApplyBookEdit(Book, Edit("1000002", "x")).Ok);
  // The entry 1000003 is deleted first, which frees the place that 7 needs in a book that is still
  // full.
  EXPECT_TRUE(ApplyBookEdit(Book, Edit("7", "y", std::string("1000003"))).Ok);
}

}  // namespace
}  // namespace kalmir
