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

#include "text/charset.h"
#include "text/result.h"

namespace kalmir {

inline constexpr std::size_t kMaxImportBytes = std::size_t{64} << 20;

struct TImportTextOptions {
  std::string Charset;  // the file's charset; empty: UTF-8, or what the file declares
  std::size_t MaxBytes = kMaxImportBytes;
};

text::TResult<std::string> ImportText(std::string bytes, const TImportTextOptions& options = {});

// The same gate for a file read in pieces, so that a long file is never in memory whole.
// Each piece ends just after a '\n' byte (the last one wherever the file ends), which in a
// character set that keeps ASCII's line end ends a line and no character. The file passes
// twice: Check takes every piece and then Checked says whether the file is refused, taken, or
// to be looked at once more (a vCard that declares its character set: then Check every piece
// again); Text then gives the text of each piece in turn, as ImportText would give it.
class TImportTextPieces {
 public:
  // head: the file's first bytes (at least 4 of them, or the whole file when it is shorter);
  // size: its size in bytes.
  TImportTextPieces(const TImportTextOptions& options, std::string_view head, std::size_t size);

  // False for a file that cannot be cut at '\n' bytes (UTF-16, UTF-32, a character set that
  // iconv does not know): it is to pass ImportText whole.
  bool InPieces() const { return Pieces; }

  void Check(std::string_view piece);
  // The reason the file is refused; else true when it is taken, false when every piece is to
  // be checked once more.
  text::TResult<bool> Checked();

  text::TResult<std::string> Text(std::string_view piece);

 private:
  text::TResult<std::string> Convert(std::string_view piece);

  TImportTextOptions Options;
  std::string Charset;        // what the pieces are converted from; empty for UTF-8
  bool FromDeclared = false;  // Charset is what a vCard declares
  std::size_t Size;
  bool Pieces = true;
  bool FirstPiece = true;
  int Line = 1;  // of the next piece
  // What the checking pass found.
  bool Found = false;  // a failure already, which ends the checking
  text::TFormatError Failure;
  int NulLine = 0, BadLine = 0;
  bool VCard = false, HeadSeen = false;
  std::string Declared;
  bool DeclaredSeen = false;
};

}  // namespace kalmir
