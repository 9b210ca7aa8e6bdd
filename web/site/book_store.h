// The phone book file as the web page reads and writes it: the one place the site touches
// the book, so that where the file is found can change without the pages knowing.
//
// A read is the model's reader of a book under its own bound (models/phonebook/book_file.h
// ReadBookFrom: the shared folder's link rule, at most 16380 numbers, memory bounded whatever
// the file holds). The book's ETag is a strong hash of the book as read, in the file's form
// (BookFileBytes), so any change of an entry by anyone changes it, and the same book written
// again does not.
//
// A write is the model's crash-safe save (BookFileBytes and the replacement of the file, owner
// and mode kept). The caller reads, compares the ETag, changes and saves in one go on the
// loop; a terminal program beside it notices the replaced file as it notices any other.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_file.h"

namespace kalmir {

struct TBookSnapshot {
  int Code = 0;  // an I/O error number of platform/runtime/run_error.h; kIoOk when read
  std::unique_ptr<TBookCollection> Book;
  std::string ETag;        // "\"...\"", quotes included, as the header carries it
  bool FirstPart = false;  // more numbers than a book holds: a save would lose the rest
};

TBookSnapshot ReadBookSnapshot(const TBookFileName& name);
// Saves book over the file; an I/O error number, kIoOk when the new file is in place.
int SaveBookFile(const TBookFileName& name, const TBookCollection& book);
// The ETag of a book whose file form is bytes.
std::string BookETag(std::string_view bytes);

}  // namespace kalmir
