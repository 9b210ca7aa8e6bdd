// Entries offered to the phone book, one at a time: those of an import file, or those of the
// phone book file as another program left it.
//
//   a number the book does not hold     is added, while the book has room (16380 entries);
//                                       past that it is refused, and the book stays as it is
//   a number the book holds already     keeps its comment (kept), unless replacing is asked
//                                       for and the comment differs (replaced)
//
// Numbers are the book's stored form (seven characters, padded), so "12" of a file meets the
// "12" that the record dialog padded to seven characters. A number that comes twice meets
// the first of them the same way. The book changed when something was added, replaced or
// removed; nothing else changes it.
//
// MergeChangedBook is the same merge for a phone book file that another program changed while
// this one held unsaved edits: both sides began from the file as this program last read or
// wrote it (base), and what only one side changed is taken from that side, so neither the
// user's edits nor the other program's are lost:
//
//   their entry as in base               nothing is offered: ours stands (edited, deleted or not)
//   their entry new or changed           offered; it replaces ours where ours is still the
//                                        base's, is added where we hold none, and is kept
//                                        out where we changed the same number (ours wins)
//   a base entry they removed            removed here too, where ours is still the base's
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/phonebook/book_entry.h"

namespace kalmir {

enum class TMergeOutcome { Added, Kept, Replaced, Full };

struct TMergeCounts {
  int Added = 0;
  int Kept = 0;
  int KeptOther = 0;  // of Kept: the offered comment differed from the book's
  int Replaced = 0;
  int Full = 0;     // refused: the book had no room
  int Removed = 0;  // MergeChangedBook only: removed by the other program
  bool Changed() const { return Added > 0 || Replaced > 0 || Removed > 0; }
};

class TBookMerge {
 public:
  TBookMerge(TBookCollection& book, bool replace) : Book(book), Replace(replace) {}

  // line: where the entry came from, for AddedOutOfSight.
  TMergeOutcome Offer(const std::string& phone, const std::string& comment, int line = 0) {
    return Offer(phone, comment, line, Replace);
  }
  TMergeOutcome Offer(const std::string& phone, const std::string& comment, int line, bool replace);
  // Any entry with Phone, Comment and Line (the import's).
  template <class TEntry>
  TMergeOutcome Offer(const TEntry& entry) {
    return Offer(entry.Phone, entry.Comment, entry.Line);
  }
  void CountRemoved() { ++Tally.Removed; }
  const TMergeCounts& Counts() const { return Tally; }

  // The lines of entries added here that now stand among the book's first two entries,
  // which the phone book window does not show (a book that had fewer than two).
  std::vector<int> AddedOutOfSight(int leading) const;

 private:
  TBookCollection& Book;
  bool Replace;
  TMergeCounts Tally;
  std::map<std::string, int> AddedLines;  // number -> its line, for AddedOutOfSight
};

// What a phone book held, as small as MergeChangedBook needs it: each number with a 64-bit
// hash of its comment. 16 bytes an entry, where a copy of the entries costs about a hundred:
// the digest of a full book is a quarter of a megabyte, kept by the program for as long as
// it runs.
class TBookDigest {
 public:
  TBookDigest() = default;
  explicit TBookDigest(const TBookCollection& book);

  // The hash of the comment of phone, or none when the book held no such number.
  std::optional<std::uint64_t> CommentHash(std::string_view phone) const;
  std::size_t Count() const { return Items.size(); }
  std::string PhoneAt(std::size_t i) const;
  std::uint64_t CommentHashAt(std::size_t i) const { return Items[i].Comment; }

  static std::uint64_t HashOf(std::string_view comment);

 private:
  struct TItem {
    std::uint64_t Phone;  // the number's bytes (at most 7) and its length, packed
    std::uint64_t Comment;
  };
  std::vector<TItem> Items;  // by Phone
};

// Merges theirs, the phone book file as another program left it, into book, which holds this
// program's unsaved edits; base is the file as this program last read or wrote it.
TMergeCounts MergeChangedBook(TBookCollection& book, const TBookDigest& base,
                              const TBookCollection& theirs);

}  // namespace kalmir
