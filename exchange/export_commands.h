// The exports: every call of the log, or the phone book, in a form other programs read.
//
//   export calls   the calls in file order, call n as the call log window numbers it, each
//                  with the phone book's comment for its number as the name (formats/
//                  call_export.h for the four forms); --since keeps the calls whose date, with
//                  the year inferred as for the NCID feed (formats/call_date.h), is that day or
//                  later, and leaves out those whose date is no calendar day.
//                  --all-lines: the calls of every line a collector keeps in the folder
//                  (DIR/lines/<code>/KALMIR.OPS, collect/collect_store.h) merged by date and
//                  time, the year inferred as above; calls whose date is no calendar day come
//                  last, line after line in file order. n is the call's number in its line's
//                  log, and each call has its line (CSV gains a "line" column).
//   export book    every entry but the book's two leading ones, in number order
//                  (formats/book_export.h).
//
// Either goes to the console's Out or, with an output file, to that file written crash-safe
// (exchange/export_output.h). The result is the exit code (exchange/exchange_console.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "exchange/exchange_console.h"
#include "formats/book_export.h"
#include "formats/call_date.h"
#include "formats/call_export.h"

namespace kalmir {

// The line label the service running in a folder gives its calls, or nothing when none runs
// there or it does not answer.
using TServiceLineOf = std::function<std::optional<std::string>(const std::string& folder)>;

struct TExportCallsOptions {
  std::string Folder;  // the data folder (exchange/data_folder.h)
  TCallExportFormat Format = TCallExportFormat::Csv;
  std::optional<TLocalDate> Since;
  std::string Output;               // empty: the console's Out
  std::optional<TLocalDate> Today;  // empty: the local date now
  bool AllLines = false;
  // Asked first for the calls' line: what the live feed says, also a line the service took
  // from its command line (an instance of kalmir@.service). Unset or no answer: kalmir.conf's.
  TServiceLineOf ServiceLine;
};

struct TExportBookOptions {
  std::string Folder;
  TBookExportFormat Format = TBookExportFormat::Csv;
  std::string Output;
};

int ExportCalls(const TExportCallsOptions& options, const TExchangeConsole& console);
int ExportBook(const TExportBookOptions& options, const TExchangeConsole& console);

// The book's first two entries, in number order, which the phone book window never shows.
inline constexpr int kLeadingBookEntries = 2;

}  // namespace kalmir
