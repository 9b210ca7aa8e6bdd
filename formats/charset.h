// Text in other character sets, converted to UTF-8 with iconv (glibc's). Charset names come
// from files and options, so a name is letters, digits and "-_." only, at most 40 characters:
// iconv is never asked for anything but a charset (no "//" suffixes, no paths).
#pragma once

#include <string>
#include <string_view>

#include "formats/format_result.h"

namespace kalmir {

// bytes in charset as UTF-8, or why not (an unknown charset, a byte sequence that is no
// character of it, with its line).
TResult<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset);

// True for the names of UTF-8 ("UTF-8", "utf8", any case).
bool IsUtf8Name(std::string_view charset);

}  // namespace kalmir
