// The phone book in memory: entries of a number and a comment, kept sorted by number.
//
// Entries are never changed in place; an edit replaces the entry by a new one. The
// collection owns its entries: one removed from it, or refused by it, is destroyed.
//
// Order: numbers compare byte by byte as unsigned cp866 codes, and a number that is a prefix
// of another comes first. Nothing is folded or trimmed, so "123" and "123 " are two numbers,
// "-" (0x2D) sorts before the digits and letters above 0x7F after all of ASCII. At most one
// entry per number, at most 16380 entries.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "tv/base/collection.h"

namespace kalmir {

class TBookEntry : public tv::TObject {
 public:
  TBookEntry(std::string phone, std::string comment)
      : Phone(std::move(phone)), Comment(std::move(comment)) {}

  const std::string Phone;  // the sort key
  const std::string Comment;
};

// -1, 0 or +1 as phone a sorts before, equal to or after phone b.
int ComparePhones(std::string_view a, std::string_view b);

class TBookCollection : public tv::TSortedCollection {
 public:
  // Field numbers of GetField.
  static constexpr int kPhoneField = 0;
  static constexpr int kCommentField = 1;

  TBookCollection(int aLimit, int aDelta);

  // The key of an entry is its Phone: a const std::string*.
  const void* KeyOf(const tv::TObject* item) const override;
  int Compare(const void* key1, const void* key2) const override;

  // True and the index of the entry with this number, or false and the index where it would
  // go. The typed forms are the ones to call; the inherited one takes a key as KeyOf gives.
  using tv::TSortedCollection::Search;
  bool Search(std::string_view phone, int& index) const;
  bool Search(const char* phone, int& index) const { return Search(std::string_view(phone), index); }

  // Puts entry in, in place of an entry with the same number if there is one. False only
  // when the phone book is full; entry is then destroyed.
  bool Replace(TBookEntry* entry);

  const TBookEntry* EntryAt(int index) const { return AtAs<TBookEntry>(index); }
  // Field 0 is the Phone and field 1 the Comment of the entry at index; other fields are
  // empty.
  std::string GetField(int index, int field) const;
};

// The entry whose Phone equals number exactly (length and bytes), or null: the one way a
// caller's name is found in a book, by one search. The entry is the book's.
const TBookEntry* EntryFor(const TBookCollection& book, std::string_view number);
// The comment shown beside a call: EntryFor's Comment, or nothing; cp866 bytes in and out.
std::string CommentFor(const TBookCollection& book, std::string_view number);

}  // namespace kalmir
