#include "exchange/export_commands.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "exchange/data_folder.h"
#include "exchange/export_output.h"
#include "exchange/line_logs.h"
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
// feed said: the running service's own word, else its kalmir.conf's; a kalmir.conf it cannot
// take is a note, and the calls go out on the default line.
std::string FolderLine(const TFolderBook& book, const TExportCallsOptions& options,
                       const TExchangeConsole& console) {
  if (options.ServiceLine)
    if (auto line = options.ServiceLine(book.Folder.Folder)) return std::move(*line);
  auto line = ReadOutletLine(InFolder(book.Folder.Folder, "kalmir.conf"));
  if (line) return std::move(*line);
  if (!console.Quiet) {
    Fail(console, 0, "note: " + line.Error().Text() + "; the calls go out on the line -");
  }
  return "-";
}

// A call --since keeps: one of that day or later; a call without a calendar date never.
bool PassesSince(const TCallRecord& rec, const TExportCallsOptions& options,
                 const TLocalDate& today) {
  if (!options.Since) return true;
  const auto date = CallDate(rec.Date.View(), today);
  return date && SameOrLater(*date, *options.Since);
}

// A call as an export writes it, named from the folder's phone book, on line.
TCallFields ExportFields(const TCallRecord& rec, const TBookCollection& book,
                         std::string_view line) {
  TCallFields fields{rec.Number.View(), rec.Category.View(), rec.Date.View(),
                     rec.Time.View(),   std::nullopt,        line};
  if (const TBookEntry* entry = EntryFor(book, fields.Number)) fields.Comment = entry->Comment;
  return fields;
}

int ExportAllLines(const TExportCallsOptions& options, const TExchangeConsole& console,
                   TFolderBook& book, const TLocalDate& today) {
  const auto lines = LineFolders(book.Folder.Folder);
  std::vector<TMergedCall> calls;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TCallLogPass log;
    const TDataFolder folder = DataFolderAt(book.Folder.Folder, lines[i].Folder);
    if (const int rc = OpenFolderLog(folder, console, log)) return rc;
    const auto each = [&](std::span<const TCallRecord> block, std::int64_t n) {
      for (const TCallRecord& rec : block) {
        const std::int64_t call = n++;
        if (!PassesSince(rec, options, today)) continue;
        if (calls.size() == kMaxMergedCalls) {
          return Fail(console, kExitDataError,
                      "more than " + std::to_string(kMaxMergedCalls) +
                          " calls to merge; export each line of " +
                          InFolder(book.Folder.Folder, "lines") + " by itself");
        }
        calls.push_back({MergeKey(rec, today), i, call, rec});
      }
      return 0;
    };
    if (const int rc = PassCalls(log, console, "export calls", each)) return rc;
  }
  SortMergedCalls(calls);

  TExportOutput output;
  if (const int failed = OpenExportOutput(output, options.Output, book, console)) return failed;
  TCallExporter exporter(options.Format, today, true);
  std::string text;
  exporter.Begin(text);
  for (const TMergedCall& c : calls) {
    const TCallRecord& rec = c.Record;
    exporter.Add(text, c.N, ExportFields(rec, *book.Book, lines[c.Line].Label));
    if (const int rc = output.Flush(text); rc != platform::kIoOk)
      return ExportWriteFailed(output, rc, console);
  }
  exporter.End(text);
  if (const int rc = output.Finish(text); rc != platform::kIoOk)
    return ExportWriteFailed(output, rc, console);
  return 0;
}

}  // namespace

int ExportCalls(const TExportCallsOptions& options, const TExchangeConsole& console) {
  TFolderBook book;
  if (const int rc = LoadFolderBook(options.Folder, console, book, TBookAccess::ReadOnly))
    return rc;
  NoteBookInPart(book, console);
  const TLocalDate today = options.Today ? *options.Today : LocalDateOf(std::time(nullptr));
  if (options.AllLines) return ExportAllLines(options, console, book, today);

  TCallLogPass log;
  if (const int rc = OpenFolderLog(book.Folder, console, log)) return rc;

  TExportOutput output;
  if (const int failed = OpenExportOutput(output, options.Output, book, console)) return failed;

  const std::string line = FolderLine(book, options, console);
  TCallExporter exporter(options.Format, today);
  std::string text;
  text.reserve(TExportOutput::kBlockBytes + 4096);
  exporter.Begin(text);

  const auto each = [&](std::span<const TCallRecord> block, std::int64_t n) {
    for (const TCallRecord& rec : block) {
      const std::int64_t call = n++;
      if (!PassesSince(rec, options, today)) continue;
      exporter.Add(text, call, ExportFields(rec, *book.Book, line));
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
