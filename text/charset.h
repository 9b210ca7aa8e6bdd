// Text in other character sets, through iconv (glibc's). Charset names come from files,
// options and the locale, so a name given to ConvertToUtf8 is letters, digits and "-_." only,
// at most 40 characters: iconv is never asked for anything but a charset (no "//" suffixes,
// no paths).
#pragma once

#include <string>
#include <string_view>

#include "text/result.h"

namespace text {

// bytes in charset as UTF-8, or why not (an unknown charset, a byte sequence that is no
// character of it, with its line).
TResult<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset);

// True for the names of UTF-8 ("UTF-8", "utf8", any case): the one answer to "is this
// charset UTF-8?", for a file's charset and the terminal's alike.
bool IsUtf8Name(std::string_view charset);

// cp866 text in the given character set. UTF-8 and cp866 itself need no iconv; a character
// the target set lacks becomes "?". Control bytes (line ends) pass through as they are.
std::string Cp866ToCharset(std::string_view cp866, const std::string& charset);

}  // namespace text
