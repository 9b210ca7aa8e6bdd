// Entries from an import file merged into the phone book:
//
//   a number the book does not hold     is added, while the book has room (16380 entries);
//                                       past that it is refused, and the book stays as it is
//   a number the book holds already     keeps its comment (kept), unless replacing is asked
//                                       for and the comment differs (replaced)
//
//   a number an earlier entry of the file   is a repeat, counted apart from the others: it keeps
//   brought into the book already          what the book holds now, unless replacing is asked
//                                          for and its comment differs (then the later wins)
//
// Numbers are the book's stored form (formats/book_form.h), so "12" of a file meets the "12"
// that the record dialog padded to seven characters. A repeat is told by the number being in
// the book and in the lines kept for the numbers this file brought there, which are no more
// than the book holds (16380), however long the file. The book changed when something was
// added or replaced, by a repeat too; nothing else changes it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formats/book_import.h"
#include "models/phonebook/book_entry.h"

namespace kalmir {

enum class TMergeOutcome { Added, Kept, Replaced, Full, Repeated };

// What a repeat met and what became of it.
struct TMergeRepeat {
  int Earlier = 0;  // the line of the file that brought the number first
  enum { Same, Kept, Replaced } Done = Same;
  std::string Comment;  // the book's comment before (cp866): the one kept or replaced
};

struct TMergeCounts {
  int Added = 0;
  int Kept = 0;
  int KeptOther = 0;  // of Kept: the file's comment differed from the book's
  int Replaced = 0;
  int Full = 0;             // refused: the book had no room
  int Repeated = 0;         // numbers an earlier line of the file brought already
  int RepeatsReplaced = 0;  // of Repeated: the book took the later comment
  bool Changed() const { return Added > 0 || Replaced > 0 || RepeatsReplaced > 0; }
};

class TBookMerge {
 public:
  TBookMerge(TBookCollection& book, bool replace) : Book(book), Replace(replace) {}

  TMergeOutcome Offer(const TImportedEntry& entry);
  const TMergeCounts& Counts() const { return Tally; }
  // After an Offer that was Repeated: what it met.
  const TMergeRepeat& LastRepeat() const { return Repeat; }

  // The lines of entries added here that now stand among the book's first two entries,
  // which the phone book window does not show (a book that had fewer than two).
  std::vector<int> AddedOutOfSight(int leading) const;

 private:
  TBookCollection& Book;
  bool Replace;
  TMergeCounts Tally;
  std::map<std::string, int> AddedLines;  // number -> its line, for AddedOutOfSight
  std::map<std::string, int> FileLines;   // number -> the first line that brought it
  TMergeRepeat Repeat;
};

}  // namespace kalmir
