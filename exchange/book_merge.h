// Entries from an import file merged into the phone book:
//
//   a number the book does not hold     is added, while the book has room (16380 entries);
//                                       past that it is refused, and the book stays as it is
//   a number the book holds already     keeps its comment (kept), unless replacing is asked
//                                       for and the comment differs (replaced)
//
// Numbers are the book's stored form (formats/book_form.h), so "12" of a file meets the "12"
// that the record dialog padded to seven characters. A number that comes twice in a file
// meets the first of them the same way. The book changed when something was added or
// replaced; nothing else changes it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formats/book_import.h"
#include "models/phonebook/book_entry.h"

namespace kalmir {

enum class TMergeOutcome { Added, Kept, Replaced, Full };

struct TMergeCounts {
  int Added = 0;
  int Kept = 0;
  int KeptOther = 0;  // of Kept: the file's comment differed from the book's
  int Replaced = 0;
  int Full = 0;  // refused: the book had no room
  bool Changed() const { return Added > 0 || Replaced > 0; }
};

class TBookMerge {
 public:
  TBookMerge(TBookCollection& book, bool replace) : Book(book), Replace(replace) {}

  TMergeOutcome Offer(const TImportedEntry& entry);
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

}  // namespace kalmir
