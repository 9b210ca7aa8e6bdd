// The phone book file as the web page reads and writes it: the one place the site touches
// the book, so that where the file is found can change without the pages knowing.
//
// A read takes the file's bytes once (at most kMostBookBytes, a regular file only, opened
// under the shared folder's link rule and the settings' bound) and makes the book of them as
// the program's reader does: records in any order, the first of a repeated number stays, a
// trailing partial record left out, at most 16380 numbers. The book's ETag is a strong hash
// of exactly those bytes, so any change of the file by anyone changes it, and the same bytes
// written again do not.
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

// A file beyond this is refused rather than read: a member of the folder's group must not
// make the page use memory without end.
inline constexpr std::size_t kMostBookBytes = std::size_t{8} << 20;

struct TBookSnapshot {
  int Code = 0;  // an I/O error number of platform/runtime/run_error.h; kIoOk when read
  std::unique_ptr<TBookCollection> Book;
  std::string ETag;        // "\"...\"", quotes included, as the header carries it
  bool FirstPart = false;  // more numbers than a book holds: a save would lose the rest
};

TBookSnapshot ReadBookSnapshot(const TBookFileName& name);
// The snapshot of the file's bytes as they are, for tests and the reader.
TBookSnapshot BookSnapshotOf(std::string_view bytes);
// Saves book over the file; an I/O error number, kIoOk when the new file is in place.
int SaveBookFile(const TBookFileName& name, const TBookCollection& book);
// The ETag of a file holding bytes.
std::string BookETag(std::string_view bytes);

}  // namespace kalmir
