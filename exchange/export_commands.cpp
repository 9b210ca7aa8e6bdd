#include "exchange/export_commands.h"

#include <ctime>

#include "exchange/data_folder.h"
#include "exchange/export_output.h"
#include "exchange/pass_calls.h"
#include "models/fields/counted_string.h"
#include "models/phonebook/book_entry.h"
#include "outlets/outlet_config.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

bool SameOrLater(const TLocalDate& a, const TLocalDate& b) {
  if (a.Year != b.Year) return a.Year > b.Year;
  if (a.Month != b.Month) return a.Month > b.Month;
  return a.Day >= b.Day;
}

// The line label the folder's service gives its calls, so that an export says what the live
// feed said; a kalmir.conf it cannot take is a note, and the calls go out on the default line.
std::string FolderLine(const TFolderBook& book, const TExchangeConsole& console) {
  auto line = ReadOutletLine(InFolder(book.Folder.Folder, "kalmir.conf"));
  if (line) return std::move(*line);
  if (!console.Quiet) {
    Fail(console, 0, "note: " + line.Error().Text() + "; the calls go out on the line -");
  }
  return "-";
}

}  // namespace

int ExportCalls(const TExportCallsOptions& options, const TExchangeConsole& console) {
  TFolderBook book;
  if (const int rc = LoadFolderBook(options.Folder, console, book, TBookAccess::ReadOnly))
    return rc;
  NoteBookInPart(book, console);

  TCallLogPass log;
  if (const int rc = OpenFolderLog(book.Folder, console, log)) return rc;

  TExportOutput output;
  if (const int failed = OpenExportOutput(output, options.Output, book, console)) return failed;

  const TLocalDate today = options.Today ? *options.Today : LocalDateOf(std::time(nullptr));
  const std::string line = FolderLine(book, console);
  TCallExporter exporter(options.Format, today);
  std::string text;
  text.reserve(TExportOutput::kBlockBytes + 4096);
  exporter.Begin(text);

  const auto each = [&](std::span<const TCallRecord> block, std::int64_t n) {
    for (const TCallRecord& rec : block) {
      const std::int64_t call = n++;
      if (options.Since) {
        const auto date = CallDate(rec.Date.View(), today);
        if (!date || !SameOrLater(*date, *options.Since)) continue;
      }
      TCallFields fields{rec.Number.View(), rec.Category.View(), rec.Date.View(),
                         rec.Time.View(),   std::nullopt,        line};
      if (const TBookEntry* entry = EntryFor(*book.Book, fields.Number))
        fields.Comment = entry->Comment;
      exporter.Add(text, call, fields);
      if (const int rc = output.Flush(text); rc != platform::kIoOk)
        return ExportWriteFailed(output, rc, console);
    }
    return 0;
  };
  int rc = PassCalls(log, console, "export calls", each);
  if (rc != 0) return rc;
  exporter.End(text);
  if ((rc = output.Finish(text)) != platform::kIoOk) return ExportWriteFailed(output, rc, console);
  return 0;
}

int ExportBook(const TExportBookOptions& options, const TExchangeConsole& console) {
  TFolderBook book;
  if (const int rc = LoadFolderBook(options.Folder, console, book, TBookAccess::ReadOnly))
    return rc;
  NoteBookInPart(book, console);

  TExportOutput output;
  if (const int failed = OpenExportOutput(output, options.Output, book, console)) return failed;
  TBookExporter exporter(options.Format);
  std::string text;
  exporter.Begin(text);
  int rc = platform::kIoOk;
  for (int i = kLeadingBookEntries; i < book.Book->Count(); ++i) {
    const TBookEntry* entry = book.Book->EntryAt(i);
    exporter.Add(text, entry->Phone, entry->Comment);
    if ((rc = output.Flush(text)) != platform::kIoOk) return ExportWriteFailed(output, rc, console);
  }
  if ((rc = output.Finish(text)) != platform::kIoOk) return ExportWriteFailed(output, rc, console);
  return 0;
}

}  // namespace kalmir
