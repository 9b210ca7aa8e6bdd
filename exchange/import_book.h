// The import of a CSV or vCard file into the phone book of a data folder:
//
//   1. the file passes the import gate (formats/import_text.h): a file that is no text, not
//      UTF-8 (nor in the character set named or declared) or too large is refused as a whole
//      with one line, exit 65;
//   2. its entries are brought to the book's form (formats/book_import.h) and merged
//      (exchange/book_merge.h); a line that cannot be taken is refused with its number and
//      the reason, and the others go on;
//   3. the book file is written, crash-safe, only when an entry changed, and never on a dry
//      run. A file broken part-way (an unclosed quote, a card without its end) is refused as
//      a whole too: nothing of it is written;
//   4. then the summary (added, kept, replaced, refused, repeated) and, in the file's order,
//      the refused lines and the repeats (a number an earlier line brought, exchange/
//      book_merge.h: the line it repeats and what was done) go to Out, so that it never
//      reports a write that did not happen. A summary that cannot be written (a reader that
//      went away) is named on Err with what happened to the book; a book written is still
//      exit 0, a dry run's lost summary the write error. A quiet console gets no summary:
//      only the refused lines, its errors, on Err, each as "kalmir: FILE: line N: reason".
//
// The file is read a piece at a time, twice (the gate, then the entries), and the listed
// lines wait in a temporary file once they are many: memory follows the phone book, not the
// file. A file that cannot be read twice (a pipe) or cut at its line ends (UTF-16) is read
// whole, as far as the gate's size allows.
//
// A phone book file with more numbers than the book holds is not written back (its rest
// would be lost): the import is refused, exit 65.
#pragma once

#include <string>

#include "exchange/exchange_console.h"
#include "formats/book_import.h"

namespace kalmir {

struct TImportBookOptions {
  std::string File;     // the file to import, as the user named it
  std::string Folder;   // the data folder (exchange/data_folder.h)
  std::string Charset;  // the file's character set; empty: UTF-8 or what the file declares
  bool DryRun = false;
  bool Replace = false;
  TBookImportOptions Entries;  // --last7, --truncate, --unit-digits, --replace-unknown-chars
};

int ImportBook(const TImportBookOptions& options, const TExchangeConsole& console);

}  // namespace kalmir
