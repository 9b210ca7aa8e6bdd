#include "models/phonebook/book_entry.h"

#include <algorithm>
#include <cstring>

namespace kalmir {

int ComparePhones(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common > 0) {
    // memcmp compares as unsigned bytes, which is the cp866 order of codes.
    const int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

TBookCollection::TBookCollection(int aLimit, int aDelta) : TSortedCollection(aLimit, aDelta) {
  Duplicates = false;
}

const void* TBookCollection::KeyOf(const tv::TObject* item) const {
  return &static_cast<const TBookEntry*>(item)->Phone;
}

int TBookCollection::Compare(const void* key1, const void* key2) const {
  return ComparePhones(*static_cast<const std::string*>(key1),
                       *static_cast<const std::string*>(key2));
}

bool TBookCollection::Search(std::string_view phone, int& index) const {
  const std::string key(phone);
  return TSortedCollection::Search(&key, index);
}

bool TBookCollection::Replace(TBookEntry* entry) {
  int index;
  if (Search(entry->Phone, index)) AtDelete(index);
  return Insert(entry);
}

std::string TBookCollection::GetField(int index, int field) const {
  const TBookEntry* entry = EntryAt(index);
  switch (field) {
    case kPhoneField:
      return entry->Phone;
    case kCommentField:
      return entry->Comment;
    default:
      return std::string();
  }
}

const TBookEntry* EntryFor(const TBookCollection& book, std::string_view number) {
  int index = 0;
  return book.Search(number, index) ? book.EntryAt(index) : nullptr;
}

std::string CommentFor(const TBookCollection& book, std::string_view number) {
  const TBookEntry* entry = EntryFor(book, number);
  return entry ? entry->Comment : std::string();
}

}  // namespace kalmir
