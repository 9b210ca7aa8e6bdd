// The data commands of the kalmir executable, for the user's data in and out:
//
//   kalmir export calls [--dir DIR] [--format csv|json|jsonl|ncid] [--since YYYY-MM-DD]
//                       [--output FILE] [-q]
//   kalmir export book  [--dir DIR] [--format csv|vcard] [--output FILE] [-q]
//   kalmir import book FILE [--dir DIR] [--dry-run] [--replace] [--last7] [--truncate]
//                       [--unit-digits] [--replace-unknown-chars] [--charset NAME] [-q]
//   kalmir stats [--dir DIR] [--top N] [--format text|csv|json] [--plot FILE.svg]
//                [--since YYYY-MM-DD] [--until YYYY-MM-DD] [-q]
//
// -q (--quiet) leaves standard error to errors: no progress bar, no notes; an export and the
// statistics still write their data, an import no summary (its refused lines go to standard
// error as errors). Each command's help names its own exit codes.
//
// (exchange/export_commands.h, import_book.h and stats_command.h say what each does.) The
// data folder is --dir of the command, else --dir of the program before it, else KALMIR_DIR,
// else the current folder. A value the command line cannot take (an unknown format, a date
// that is none, a picture that is not .svg) is a CLI::ParseError of the parse, which the
// program's main reports as a bad command line (exit 64).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "exchange/export_commands.h"

namespace kalmir {

// The data commands of the one kalmir executable: export calls|book, import book, stats.
// When one of them is parsed, `run` is set to what carries it out; run() gives the exit code.
// serviceLine asks the service running in a folder for the line label it gives its calls
// (the program's main has the service's socket; this floor does not).
void AddExchangeCommands(CLI::App& kalmir, std::function<int()>& run,
                         TServiceLineOf serviceLine = {});

}  // namespace kalmir
