#include "exchange/stats_command.h"

#include <ctime>

#include "exchange/call_stats.h"
#include "exchange/data_folder.h"
#include "exchange/export_output.h"
#include "exchange/pass_calls.h"
#include "exchange/stats_report.h"
#include "exchange/stats_svg.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

// text to a file written crash-safe, or to the console's Out when file is empty.
int WriteAll(const std::string& file, std::string text, const TFolderBook& book,
             const TExchangeConsole& console) {
  TExportOutput output;
  if (const int failed = OpenExportOutput(output, file, book, console)) return failed;
  if (const int rc = output.Finish(text); rc != platform::kIoOk)
    return ExportWriteFailed(output, rc, console);
  return 0;
}

}  // namespace

int ShowStats(const TStatsOptions& options, const TExchangeConsole& console) {
  TFolderBook book;
  if (const int rc = LoadFolderBook(options.Folder, console, book, TBookAccess::ReadOnly))
    return rc;
  NoteBookInPart(book, console);

  TCallLogPass log;
  if (const int rc = OpenFolderLog(book.Folder, console, log)) return rc;
  TCallStatsCounter counter(options.Today ? *options.Today : LocalDateOf(std::time(nullptr)),
                            options.Range);
  const int rc = PassCalls(log, console, "stats",
                           [&counter](std::span<const TCallRecord> block, std::int64_t) {
                             for (const TCallRecord& rec : block) counter.Add(rec);
                             return 0;
                           });
  if (rc != 0) return rc;
  const TCallStats stats = counter.Result(options.Top, *book.Book);

  if (!options.Plot.empty())
    if (const int failed = WriteAll(options.Plot, StatsSvg(stats), book, console)) return failed;
  if (!options.Format) return 0;
  switch (*options.Format) {
    case TStatsFormat::Text:
      return WriteAll({}, ForTerminal(console, StatsText(stats, console.Utf8())), book, console);
    case TStatsFormat::Csv:
      return WriteAll({}, StatsCsv(stats), book, console);
    case TStatsFormat::Json:
      return WriteAll({}, StatsJson(stats), book, console);
  }
  return 0;
}

}  // namespace kalmir
