// The phone book file: read whole once at start-up, written back whole on demand. Its name
// is BookFileName (any path; a bare name is in the current folder); its records are the
// 48-byte TBookRecs of book_record.h, with no header and no count.
//
// The reader and the writer say how it went and show nothing; the phone book view's LoadBook
// and the application's SaveBook (views/phonebook/book_load_save.h) give the user the messages.
// The program never creates a phone book: the file must exist to be read.
#pragma once

#include <string>

#include "models/phonebook/book_entry.h"

namespace kalmir {

// cp866, up to 79 characters; set once at start-up from the settings' DefaultBookName.
extern std::string BookFileName;
// The phone book differs from its file. Set by every change of the phone book, cleared only
// by a save that succeeded.
extern bool BookModified;

// The growth step of the phone book once the records of the file are in.
inline constexpr int kBookDelta = 5;

// How reading the phone book file went.
enum class TBookRead {
  Whole,       // every record is in
  FirstPart,   // more numbers than the phone book holds: the first 16380 are in
  CannotOpen,  // no phone book: the file cannot be opened
  CannotRead,  // no phone book: a record cannot be read
};

// Reads the phone book file into a new collection, which the caller owns, and says in outcome
// how it went; nullptr when there is no phone book (CannotOpen, CannotRead). Records may come
// in any order; of two records with the same number the first stays; a trailing partial
// record is left out; a length byte beyond its field is taken as the field's capacity. A
// failure of the size query is the run-time I/O stop.
TBookCollection* ReadBook(TBookRead& outcome);
// The same from the file of another name (the side file of book_side_file.h).
TBookCollection* ReadBookFile(const std::string& name, TBookRead& outcome);

// The records of book as the phone book file holds them: ascending order, each Phone cut to
// 7 and each Comment to 39 characters.
std::string BookFileBytes(const TBookCollection& book);

// Replaces the phone book file by the entries of book in ascending order, each Phone cut to
// 7 and each Comment to 39 characters. The new file goes to a temporary name beside the old
// one, is flushed and takes the old file's permissions before it is renamed over it, so a
// crash or a failure leaves the old file or the new one, never a mixture. True, and
// BookModified cleared, when the new file is in place; false, with the old file whole and
// BookModified as it was, on any failure.
bool WriteBook(const TBookCollection& book);

}  // namespace kalmir
