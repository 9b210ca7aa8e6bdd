#include "exchange/export_commands.h"

#include <ctime>

#include "exchange/call_log_pass.h"
#include "exchange/data_folder.h"
#include "exchange/export_output.h"
#include "exchange/progress_bar.h"
#include "models/calllog/call_log_file.h"
#include "models/fields/counted_string.h"
#include "platform/console.h"
#include "platform/run_error.h"

namespace kalmir {

namespace {

bool SameOrLater(const TLocalDate& a, const TLocalDate& b) {
  if (a.Year != b.Year) return a.Year > b.Year;
  if (a.Month != b.Month) return a.Month > b.Month;
  return a.Day >= b.Day;
}

}  // namespace

int ExportCalls(const TExportCallsOptions& options, const TExchangeConsole& console) {
  TFolderBook book;
  if (const int rc = LoadFolderBook(options.Folder, console, book)) return rc;

  const std::string logName = InFolder(options.Folder, kCallLogFileName);
  TCallLogPass log;
  int rc = log.Open(logName);
  if (rc != platform::kIoOk)
    return Fail(console, platform::kExitFileMissing,
                "cannot open " + logName + ": " + IoErrorText(rc));

  TExportOutput output;
  if (const int failed = OpenExportOutput(output, options.Output, options.Folder, book, console))
    return failed;

  const TLocalDate today = options.Today ? *options.Today : LocalDateOf(std::time(nullptr));
  TCallExporter exporter(options.Format, today);
  std::string text;
  text.reserve(TExportOutput::kBlockBytes + 4096);
  exporter.Begin(text);

  TProgressBar progress(console, "export calls", log.Calls());
  std::span<const TCallRecord> block;
  std::int64_t n = 0;
  for (;;) {
    rc = log.Next(block, n);
    if (rc != platform::kIoOk)
      return Fail(console, rc, "cannot read " + logName + ": " + IoErrorText(rc));
    if (block.empty()) break;
    for (const TCallRecord& rec : block) {
      const std::int64_t call = n++;
      if (options.Since) {
        const auto date = CallDate(rec.Date.View(), today);
        if (!date || !SameOrLater(*date, *options.Since)) continue;
      }
      TCallFields fields{rec.Number.View(), rec.Category.View(), rec.Date.View(), rec.Time.View(),
                         std::nullopt};
      int at = 0;
      if (book.Book->Search(fields.Number, at)) fields.Comment = book.Book->EntryAt(at)->Comment;
      exporter.Add(text, call, fields);
      if ((rc = output.Flush(text)) != platform::kIoOk)
        return ExportWriteFailed(output, rc, console);
    }
    progress.Update(n - 1);
  }
  progress.Finish();
  exporter.End(text);
  if ((rc = output.Finish(text)) != platform::kIoOk) return ExportWriteFailed(output, rc, console);
  return 0;
}

int ExportBook(const TExportBookOptions& options, const TExchangeConsole& console) {
  TFolderBook book;
  if (const int rc = LoadFolderBook(options.Folder, console, book)) return rc;
  if (book.Outcome == TBookRead::FirstPart)
    Fail(console, 0,
         "note: " + book.FileName +
             " holds more numbers than the phone book takes; only the "
             "first 16380 are exported");

  TExportOutput output;
  if (const int failed = OpenExportOutput(output, options.Output, options.Folder, book, console))
    return failed;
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
