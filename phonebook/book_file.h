// The phone book file: read whole once at start-up, written back whole on demand. Its name
// is BookFileName (any path; a bare name is in the current folder); its records are the
// 48-byte TBookRecs of book_record.h, with no header and no count.
//
// Failures, as the user meets them:
//   - the file cannot be opened for loading: "Не могу открыть файл <name> !!!", exit code 1
//     (the program never creates a phone book);
//   - a record cannot be read: "Ошибка чтения", exit code 1;
//   - more records than the phone book holds: the first 16380 numbers are loaded and one box
//     says so;
//   - any failure while saving: "Не могу открыть файл <name> !!!" in the box at (17, 8)-(60,
//     15), the old file stays whole and BookModified stays as it was.
// The boxes need the application to be up.
#pragma once

#include <string>

#include "phonebook/book_entry.h"

namespace kalmir {

// cp866, up to 79 characters; set once at start-up from the settings' DefaultBookName.
extern std::string BookFileName;
// The phone book differs from its file. Set by every change of the phone book, cleared only
// by a save that succeeded.
extern bool BookModified;

// The growth step of the phone book once the records of the file are in.
inline constexpr int kBookDelta = 5;

// Reads the phone book file into a new collection, which the caller owns. Records may come
// in any order; of two records with the same number the first stays; a trailing partial
// record is left out; a length byte beyond its field is taken as the field's capacity.
TBookCollection* LoadBook();

// Replaces the phone book file by the entries of book in ascending order, each Phone cut to
// 7 and each Comment to 39 characters. The new file goes to a temporary name beside the old
// one, is flushed and takes the old file's permissions before it is renamed over it, so a
// crash or a failure leaves the old file or the new one, never a mixture. True, and
// BookModified cleared, when the new file is in place.
bool SaveBook(const TBookCollection& book);

}  // namespace kalmir
