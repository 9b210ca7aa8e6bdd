// Loading and saving the phone book as the user meets them: the phone book file's reader and
// writer (models/phonebook/book_file.h) with the messages they call for.
//
//   - the file cannot be opened for loading: "Не могу открыть файл <name> !!!", exit code 1
//     (the program never creates a phone book);
//   - a record cannot be read: "Ошибка чтения", exit code 1;
//   - more records than the phone book holds: the first 16380 numbers are loaded and one box
//     says how many records were left out; a save over that file asks first, since it would
//     lose them;
//   - a save over a file that another program changed since this one read or wrote it asks
//     first; No leaves the file and the edits as they are;
//   - any failure while saving: "Не могу открыть файл <name> !!!" in the box at (17, 8)-(60,
//     15), the old file stays whole and BookModified stays as it was;
//   - a missing phone book at start-up also names, on the console, the command that writes
//     the missing files of the folder.
// The boxes need the application to be up.
#pragma once

#include <string>

#include "models/phonebook/book_entry.h"

namespace kalmir {

// Reads the phone book file into a new collection, which the caller owns. A phone book that
// cannot be read ends the program after its message box.
TBookCollection* LoadBook();

// Writes book to the phone book file, after the questions above; true, and BookModified
// cleared, when it is in place, false when it failed (and said so) or the user said No.
bool SaveBook(const TBookCollection& book);

// For a phone book name chosen in the settings dialog: true when a file of that name is
// there. Otherwise asks whether to make an empty phone book of that name (the two leading
// entries of a fresh installation), and true when the user said Yes and it was made; a file
// that cannot be made is reported as the phone book's "Не могу открыть файл <name> !!!".
bool OfferFreshBook(const std::string& name);

}  // namespace kalmir
