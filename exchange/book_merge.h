// The import merges its entries into the phone book as the phone book's own merge does
// (models/phonebook/book_merge.h), the merge the program uses for a phone book file that
// another program changed; an imported entry is offered as it is, but for a repeat:
//
//   a number an earlier entry of the file   is counted apart from the others: it keeps what the
//   brought into the book already           book holds now, unless replacing is asked for and
//                                           its comment differs (then the later one wins)
//
// A repeat is told by the number being in the book and among the numbers this file brought
// there, which are no more than the book holds (16380), however long the file. A repeat that
// replaces a comment changes the book as a replacement does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formats/book_import.h"
#include "models/phonebook/book_merge.h"

namespace kalmir {

enum class TImportOutcome { Added, Kept, Replaced, Full, Repeated };

// What a repeat met and what became of it.
struct TMergeRepeat {
  int Earlier = 0;  // the line of the file that brought the number first
  enum { Same, Kept, Replaced } Done = Same;
  std::string Comment;  // the book's comment before (cp866): the one kept or replaced
};

class TImportMerge {
 public:
  TImportMerge(TBookCollection& book, bool replace)
      : Book(book), Merge(book, replace), Replace(replace) {}

  TImportOutcome Offer(const TImportedEntry& entry);
  // Added, kept, replaced and refused of the entries that repeat none.
  const TMergeCounts& Counts() const { return Merge.Counts(); }
  int Repeated() const { return RepeatCount; }
  bool Changed() const { return Merge.Counts().Changed() || RepeatsReplaced > 0; }
  // After an Offer that was Repeated: what it met.
  const TMergeRepeat& LastRepeat() const { return Repeat; }

  std::vector<int> AddedOutOfSight(int leading) const { return Merge.AddedOutOfSight(leading); }

 private:
  TBookCollection& Book;
  TBookMerge Merge;
  bool Replace;
  std::map<std::string, int> FileLines;  // number -> the first line that brought it
  TMergeRepeat Repeat;
  int RepeatCount = 0, RepeatsReplaced = 0;
};

}  // namespace kalmir
