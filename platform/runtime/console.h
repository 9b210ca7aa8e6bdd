// Text on the console before the screen is set up (or after it is given back): the program's
// texts are code page 866 bytes and are turned into the terminal's character set on the way
// out (text::Cp866ToCharset), the same way the screen does it.
#pragma once

#include <string>
#include <string_view>

// What the program ends with once it has said why on the console.
#include "platform/runtime/exit_codes.h"  // IWYU pragma: export

namespace platform {

// The character set of the user's locale (LC_ALL / LC_CTYPE / LANG), as iconv names it. The
// global locale of the process is not touched. It is the set the screen draws in too: for the
// "C" locale, or one that is not installed, that is ASCII, and both show a character outside
// it as "?".
std::string TerminalCharset();

// When the user's locale cannot show Cyrillic (the "C" locale, a Latin-1 one, one that is not
// installed), the lines that say so before the screen starts: which locale, from which
// variable, and how to choose a UTF-8 one instead. In ASCII, since that is what such a
// terminal shows; empty when the locale is fine.
std::string LocaleWarning();
// Writes LocaleWarning on standard error; the program goes on either way.
void WarnAboutLocale();

// Writes cp866 text, converted for the terminal, to standard output or standard error and
// flushes it, so that it stands in order with anything written there directly.
void WriteConsole(std::string_view cp866);
void WriteConsoleError(std::string_view cp866);

// After a start that ended because a file of the data folder is missing: one line on standard
// output naming the command that writes the missing files and leaves the others alone,
// "kalmir setup --repair .", and the same in English on standard error.
void WriteMissingFileHint();

}  // namespace platform
