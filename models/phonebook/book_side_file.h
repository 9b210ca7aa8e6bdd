// The side file of a phone book whose changes were not saved: when the run is ended from
// outside (a signal, the terminal gone) with BookModified set, the phone book in memory goes
// to "<phone book file>.save" beside the book, in the book's own format and crash-safe, and
// nothing else is touched: the book file stays as the user last saved it.
//
// At the next start the side file is offered when it exists and is newer than the book file;
// a side file the user declined is remembered in "<side file>.declined" (its modification
// time and size, one line), so that very file is not offered again while one written later is.
//
//   file                     what it holds
//   KALMIR.BOO.save          48-byte phone book records, as KALMIR.BOO
//   KALMIR.BOO.save.declined "<seconds>.<nanoseconds> <size>\n" of the side file declined
//
// Names follow the name of the book they are handed (any path, cp866 bytes as they are), and
// its bound holds for them as for the book. Both files are the program's
// own (platform/files/safe_open.h OpenOwnFile): never read or written through a link, and only a
// regular file with one name is offered or read; a link in their place is replaced by the new
// file, never followed.
#pragma once

#include <string>

#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_file.h"

namespace kalmir {

// The side file of the phone book file book.
std::string BookSideFileName(const TBookFileName& book);

// Writes book to the side file of file (platform/files/replace_file.h ReplaceOwnFile); true
// when it is in place. BookModified stays as it is.
bool WriteBookSideFile(const TBookFileName& file, const TBookCollection& book);

// True when the side file of book is to be offered: it exists, is newer than the phone book
// file, and is not the one declined last.
bool BookSideFileOffered(const TBookFileName& book);

// Reads the side file of book into a new collection, as ReadBook reads the book.
TBookCollection* ReadBookSideFile(const TBookFileName& book, TBookRead& outcome);

// Remembers the side file of book as it now stands as declined; false when the marker cannot
// be written (the file is then offered again next time).
bool DeclineBookSideFile(const TBookFileName& book);

}  // namespace kalmir
