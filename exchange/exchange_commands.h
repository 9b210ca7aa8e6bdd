// The data commands of the kalmir executable, for the user's data in and out:
//
//   kalmir export calls [--dir DIR] [--format csv|json|jsonl|ncid] [--since YYYY-MM-DD]
//                       [--output FILE]
//   kalmir export book  [--dir DIR] [--format csv|vcard] [--output FILE]
//   kalmir import book FILE [--dir DIR] [--dry-run] [--replace] [--last7] [--truncate]
//                       [--unit-digits] [--charset NAME]
//   kalmir stats [--dir DIR] [--top N] [--format text|csv|json] [--plot FILE.svg]
//
// (exchange/export_commands.h, import_book.h and stats_command.h say what each does.) The
// data folder is --dir of the command, else --dir of the program before it, else KALMIR_DIR,
// else the current folder. A value the command line cannot take (an unknown format, a date
// that is none, a picture that is not .svg) is a CLI::ParseError of the parse, which the
// program's main reports as a bad command line (exit 64).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace kalmir {

// The data commands of the one kalmir executable: export calls|book, import book, stats.
// When one of them is parsed, `run` is set to what carries it out; run() gives the exit code.
void AddExchangeCommands(CLI::App& kalmir, std::function<int()>& run);

}  // namespace kalmir
