// Where the data commands write, and the exit codes they end with.
//
// Out takes what a command is for (an export, a report, an import's summary); Err its
// messages and, when Err is a terminal and the command is not quiet, the progress of a long
// pass. Exports are UTF-8
// whatever the locale, as their formats say; text meant to be read on the terminal (the
// statistics drawn as text, the summary of an import, messages) is converted to the
// terminal's character set.
//
// Exit codes (platform/runtime/exit_codes.h), beside 0 for success:
//   1   a file the command needs could not be opened, named in the message
//   64  EX_USAGE: a bad command line (given by the command-line parser's caller)
//   65  EX_DATAERR: an input refused as a whole (an import file that is not text, not UTF-8 or
//       too large, or broken; a phone book too large to write back whole)
//   2..162  the run-time I/O error number of a read or write that failed once a file was open
// Lines of an import file that are refused one by one do not fail the command.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/runtime/exit_codes.h"

namespace kalmir {

// The data commands' own two, by their short names.
using platform::kExitDataError;
using platform::kExitUsage;

struct TExchangeConsole {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
  bool ErrIsTerminal = false;
  std::string Charset = "UTF-8";  // of the terminal
  // -q: no progress bar and no notes on Err, only what fails; what else a command leaves out
  // (an import's summary) the command says.
  bool Quiet = false;

  bool Utf8() const;
};

// Standard output and standard error, the terminal's character set, and whether standard
// error is a terminal.
TExchangeConsole StandardConsole();

// UTF-8 text in the console's character set (a character it lacks becomes "?").
std::string ForTerminal(const TExchangeConsole& console, std::string_view utf8);

// Writes "kalmir: " and the UTF-8 message with a line end on Err; returns code, so that a
// command can end with `return Fail(console, code, "...")`.
int Fail(const TExchangeConsole& console, int code, std::string_view utf8_message);

}  // namespace kalmir
