#include "exchange/exchange_commands.h"

#include <csignal>
#include <memory>
#include <string>

#include "exchange/data_folder.h"
#include "exchange/export_commands.h"
#include "exchange/import_book.h"
#include "exchange/stats_command.h"
#include "formats/call_date.h"

namespace kalmir {

namespace {

// The folder of a command: its own --dir, else the program's --dir given before the command.
std::string FolderFor(const std::string& own, const CLI::App& kalmir) {
  if (!own.empty()) return DataFolder(own);
  if (const CLI::Option* top = kalmir.get_option_no_throw("--dir"); top && top->count() > 0)
    return DataFolder(top->as<std::string>());
  return DataFolder({});
}

CLI::Option* AddDir(CLI::App& command, std::string& dir) {
  return command
      .add_option("--dir", dir, "the data folder (default: KALMIR_DIR, else the current folder)")
      ->type_name("DIR");
}

CLI::Option* AddOutput(CLI::App& command, std::string& file) {
  return command
      .add_option("--output", file,
                  "write this file (whole or not at all) instead of standard output")
      ->type_name("FILE");
}

CLI::Option* AddQuiet(CLI::App& command, bool& quiet, const char* what) {
  return command.add_flag("-q,--quiet", quiet, what);
}

// What the command's help says of its exit codes: its own, no other command's.
constexpr const char kExportExitCodes[] =
    "Exit codes: 0 done; 1 a file it needs (settings, call log, phone book) could not be "
    "opened,\nor the output could not be created; 2..162 a run-time I/O error; 64 bad command "
    "line\n(also an --output that is a file of the data folder).";
constexpr const char kExportCallsExitCodes[] =
    "Exit codes: 0 done; 1 a file it needs (settings, call log, phone book) could not be "
    "opened,\nor the output could not be created; 2..162 a run-time I/O error; 64 bad command "
    "line\n(also an --output that is a file of the data folder); 65 too many calls to merge "
    "for\n--all-lines (over ten million).";
constexpr const char kImportExitCodes[] =
    "Exit codes: 0 done, also when single lines were refused; 1 a file it needs could not be\n"
    "opened, or the phone book not written; 2..162 a run-time I/O error; 64 bad command line;\n"
    "65 the file refused as a whole (no text, not UTF-8, over 64 MiB, broken part-way) or a\n"
    "phone book with more numbers than it takes.";
constexpr const char kStatsExitCodes[] =
    "Exit codes: 0 done; 1 a file it needs (settings, call log, phone book) could not be "
    "opened,\nor the picture could not be created; 2..162 a run-time I/O error; 64 bad command "
    "line.";

// The console of a command, quiet when -q asked for it.
TExchangeConsole CommandConsole(bool quiet) {
  TExchangeConsole console = StandardConsole();
  console.Quiet = quiet;
  return console;
}

const CLI::Validator kIsoDate(
    [](std::string& text) -> std::string {
      const auto date = ParseIsoDate(text);
      return date ? std::string() : date.Error().Message;
    },
    "YYYY-MM-DD");

const CLI::Validator kSvgName(
    [](std::string& name) -> std::string {
      auto endsWith = [&name](std::string_view suffix) {
        if (name.size() < suffix.size()) return false;
        for (std::size_t i = 0; i < suffix.size(); ++i) {
          char c = name[name.size() - suffix.size() + i];
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          if (c != suffix[i]) return false;
        }
        return true;
      };
      if (endsWith(".svg")) return {};
      if (endsWith(".png"))
        return "PNG is not drawn; write FILE.svg and convert it if a PNG is needed "
               "(rsvg-convert -o FILE.png FILE.svg)";
      return "the picture is SVG: its name ends in .svg";
    },
    "");

void AddExportCalls(CLI::App& kalmir, CLI::App& export_, std::function<int()>& run,
                    TServiceLineOf serviceLine) {
  struct TArgs {
    std::string Dir, Format = "csv", Since, Output;
    bool Quiet = false;
    bool AllLines = false;
  };
  auto args = std::make_shared<TArgs>();
  CLI::App* calls = export_.add_subcommand(
      "calls", "every call of the log in its order, with the phone book's name of its number");
  AddDir(*calls, args->Dir);
  calls->add_option("--format", args->Format, "csv (default), json, jsonl or ncid")
      ->check(CLI::IsMember({"csv", "json", "jsonl", "ncid"}))
      ->type_name("FORM");
  calls->add_option("--since", args->Since, "only the calls on this day or later")
      ->check(kIsoDate)
      ->type_name("DATE");
  calls->add_flag("--all-lines", args->AllLines,
                  "the calls of every line kept by kalmir collect in DIR/lines, merged by date "
                  "and time, each with its line");
  AddOutput(*calls, args->Output);
  AddQuiet(*calls, args->Quiet, "no progress bar and no notes on standard error, only errors");
  calls->footer(kExportCallsExitCodes);
  calls->callback([&kalmir, &run, args, serviceLine] {
    run = [&kalmir, args, serviceLine] {
      TExportCallsOptions options;
      options.ServiceLine = serviceLine;
      options.Folder = FolderFor(args->Dir, kalmir);
      options.Format = *CallExportFormatNamed(args->Format);
      if (!args->Since.empty()) options.Since = ParseIsoDate(args->Since).Value();
      options.Output = args->Output;
      options.AllLines = args->AllLines;
      return ExportCalls(options, CommandConsole(args->Quiet));
    };
  });
}

void AddExportBook(CLI::App& kalmir, CLI::App& export_, std::function<int()>& run) {
  struct TArgs {
    std::string Dir, Format = "csv", Output;
    bool Quiet = false;
  };
  auto args = std::make_shared<TArgs>();
  CLI::App* book = export_.add_subcommand(
      "book", "the phone book, but for its two leading entries, in number order");
  AddDir(*book, args->Dir);
  book->add_option("--format", args->Format, "csv (default) or vcard")
      ->check(CLI::IsMember({"csv", "vcard"}))
      ->type_name("FORM");
  AddOutput(*book, args->Output);
  AddQuiet(*book, args->Quiet, "no notes on standard error, only errors");
  book->footer(kExportExitCodes);
  book->callback([&kalmir, &run, args] {
    run = [&kalmir, args] {
      TExportBookOptions options;
      options.Folder = FolderFor(args->Dir, kalmir);
      options.Format = *BookExportFormatNamed(args->Format);
      options.Output = args->Output;
      return ExportBook(options, CommandConsole(args->Quiet));
    };
  });
}

void AddImportBook(CLI::App& kalmir, CLI::App& import, std::function<int()>& run) {
  struct TArgs {
    std::string File, Dir, Charset;
    bool DryRun = false, Replace = false, Last7 = false, Truncate = false, UnitDigits = false,
         ReplaceUnknown = false, Quiet = false;
  };
  auto args = std::make_shared<TArgs>();
  CLI::App* book = import.add_subcommand(
      "book",
      "merge a CSV or vCard file into the phone book; numbers it holds keep their "
      "comments unless --replace");
  book->add_option("FILE", args->File, "the CSV (number,comment) or vCard file")
      ->required()
      ->type_name("");
  AddDir(*book, args->Dir);
  book->add_flag("--dry-run", args->DryRun, "report what would change, write nothing");
  book->add_flag("--replace", args->Replace,
                 "a number the phone book holds takes the file's comment");
  book->add_flag("--last7", args->Last7,
                 "keep the last 7 digits of a longer number instead of refusing it");
  book->add_flag("--truncate", args->Truncate,
                 "cut a comment longer than 39 characters instead of refusing it");
  book->add_flag("--unit-digits", args->UnitDigits,
                 "read \"-\" and P _ A H in numbers as the unit's digits, as kalmir exports them");
  book->add_flag("--replace-unknown-chars", args->ReplaceUnknown,
                 "put \"?\" for each character code page 866 lacks instead of refusing the "
                 "entry");
  book->add_option("--charset", args->Charset,
                   "the file's character set when it is not UTF-8 (windows-1251, koi8-r, ...)")
      ->type_name("NAME");
  AddQuiet(*book, args->Quiet, "no summary: only the refused lines and errors, on standard error");
  book->footer(kImportExitCodes);
  book->callback([&kalmir, &run, args] {
    run = [&kalmir, args] {
      TImportBookOptions options;
      options.File = args->File;
      options.Folder = FolderFor(args->Dir, kalmir);
      options.Charset = args->Charset;
      options.DryRun = args->DryRun;
      options.Replace = args->Replace;
      options.Entries.Phone.KeepLast7 = args->Last7;
      options.Entries.Phone.UnitAlphabet = args->UnitDigits;
      options.Entries.Comment.Truncate = args->Truncate;
      options.Entries.Comment.ReplaceUnknown = args->ReplaceUnknown;
      // The summary comes once the book is written; a reader gone by then (| head -1) is a
      // summary lost, which the import names, not the end of the process.
      std::signal(SIGPIPE, SIG_IGN);
      return ImportBook(options, CommandConsole(args->Quiet));
    };
  });
}

void AddStats(CLI::App& kalmir, std::function<int()>& run) {
  struct TArgs {
    std::string Dir, Format, Plot, Since, Until;
    std::size_t Top = 10;
    bool Quiet = false;
  };
  auto args = std::make_shared<TArgs>();
  CLI::App* stats = kalmir.add_subcommand(
      "stats",
      "calls per month, day of the week and hour, the most frequent numbers, and how "
      "well the unit made the numbers out");
  AddDir(*stats, args->Dir);
  stats->add_option("--top", args->Top, "how many of the most frequent numbers (default 10)")
      ->check(CLI::Range(0, 100000))
      ->type_name("N");
  stats
      ->add_option("--format", args->Format,
                   "text (default: bar charts), csv or json (plain figures)")
      ->check(CLI::IsMember({"text", "csv", "json"}))
      ->type_name("FORM");
  stats
      ->add_option("--plot", args->Plot,
                   "draw the charts into this SVG picture (then nothing is printed unless "
                   "--format is given)")
      ->check(kSvgName)
      ->type_name("FILE.svg");
  stats->add_option("--since", args->Since, "only the calls on this day or later")
      ->check(kIsoDate)
      ->type_name("DATE");
  stats->add_option("--until", args->Until, "only the calls on this day or earlier")
      ->check(kIsoDate)
      ->type_name("DATE");
  AddQuiet(*stats, args->Quiet, "no progress bar and no notes on standard error, only errors");
  stats->footer(kStatsExitCodes);
  stats->callback([&kalmir, &run, args] {
    run = [&kalmir, args] {
      TStatsOptions options;
      options.Folder = FolderFor(args->Dir, kalmir);
      options.Top = args->Top;
      options.Plot = args->Plot;
      if (!args->Since.empty()) options.Range.Since = ParseIsoDate(args->Since).Value();
      if (!args->Until.empty()) options.Range.Until = ParseIsoDate(args->Until).Value();
      if (args->Format == "csv")
        options.Format = TStatsFormat::Csv;
      else if (args->Format == "json")
        options.Format = TStatsFormat::Json;
      else if (args->Format == "text" || args->Plot.empty())
        options.Format = TStatsFormat::Text;
      else
        options.Format.reset();
      return ShowStats(options, CommandConsole(args->Quiet));
    };
  });
}

}  // namespace

void AddExchangeCommands(CLI::App& kalmir, std::function<int()>& run, TServiceLineOf serviceLine) {
  CLI::App* export_ = kalmir.add_subcommand("export",
                                            "the call log or the phone book for other "
                                            "programs (CSV, JSON, NCID, vCard)");
  export_->require_subcommand(1);
  export_->footer(kExportExitCodes);
  AddExportCalls(kalmir, *export_, run, std::move(serviceLine));
  AddExportBook(kalmir, *export_, run);

  CLI::App* import = kalmir.add_subcommand("import",
                                           "entries from other programs into the "
                                           "phone book");
  import->require_subcommand(1);
  import->footer(kImportExitCodes);
  AddImportBook(kalmir, *import, run);

  AddStats(kalmir, run);
}

}  // namespace kalmir
