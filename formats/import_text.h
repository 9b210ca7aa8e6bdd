// The gate every import file passes before a reader sees it: the bytes become UTF-8 text or
// a clear reason why not. Checked, in this order:
//   size      at most MaxBytes (64 MiB unless told), so a wrong file cannot exhaust memory
//   charset   a UTF-16 or UTF-32 byte order mark, or a charset the caller names, is
//             converted with iconv; a UTF-8 byte order mark is dropped
//   text      no NUL byte (a binary file, an image, a database)
//   UTF-8     strictly valid; a vCard file that is not, but declares its charset the way the
//             2.1 and 3.0 exports of phones do (CHARSET=windows-1251), is converted from that
// Line numbers in messages are those of the text, which conversion keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/charset.h"
#include "formats/format_result.h"

namespace kalmir {

inline constexpr std::size_t kMaxImportBytes = std::size_t{64} << 20;

struct TImportTextOptions {
  std::string Charset;  // the file's charset; empty: UTF-8, or what the file declares
  std::size_t MaxBytes = kMaxImportBytes;
};

TResult<std::string> ImportText(std::string bytes, const TImportTextOptions& options = {});

}  // namespace kalmir
