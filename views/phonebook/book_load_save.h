// Loading and saving the phone book as the user meets them: the phone book file's reader and
// writer (models/phonebook/book_file.h) with the messages they call for.
//
//   - the file cannot be opened for loading: "Не могу открыть файл <name> !!!", exit code 1
//     (the program never creates a phone book);
//   - a record cannot be read: "Ошибка чтения", exit code 1;
//   - more records than the phone book holds: the first 16380 numbers are loaded and one box
//     says so;
//   - any failure while saving: "Не могу открыть файл <name> !!!" in the box at (17, 8)-(60,
//     15), the old file stays whole and BookModified stays as it was.
// The boxes need the application to be up.
#pragma once

#include "models/phonebook/book_entry.h"

namespace kalmir {

// Reads the phone book file into a new collection, which the caller owns. A phone book that
// cannot be read ends the program after its message box.
TBookCollection* LoadBook();

// Writes book to the phone book file; true, and BookModified cleared, when it is in place.
bool SaveBook(const TBookCollection& book);

}  // namespace kalmir
