#include "formats/import_text.h"

#include "formats/vcard_reader.h"
#include "text/charset.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The value of the first CHARSET= parameter in the text, or empty; ConvertToUtf8 judges it.
std::string DeclaredCharset(std::string_view text) {
  static constexpr std::string_view kKey = "charset=";
  for (std::size_t i = 0; i + kKey.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < kKey.size() && AsciiLower(text[i + k]) == kKey[k]) ++k;
    if (k < kKey.size()) continue;
    std::size_t e = i + kKey.size();
    if (e < text.size() && text[e] == '"') ++e;
    const std::size_t b = e;
    static constexpr std::string_view kEnds = ";:\",\r\n \t";
    while (e < text.size() && kEnds.find(text[e]) == std::string_view::npos) ++e;
    return std::string(text.substr(b, e - b));
  }
  return {};
}

std::string MiB(std::size_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

text::TFormatError TooLarge(std::size_t bytes, const TImportTextOptions& options) {
  return text::TFormatError{"the file is " + MiB(bytes) + " MiB; files larger than " +
                            MiB(options.MaxBytes) + " MiB are not read"};
}

// The charset a byte order mark at the start of bytes names, and the mark's length; nullptr
// when none.
const char* MarkedCharset(std::string_view bytes, std::size_t& mark) {
  static constexpr struct {
    std::string_view Mark;
    const char* Charset;
  } kMarks[] = {{std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
                {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
                {"\xFF\xFE", "UTF-16LE"},
                {"\xFE\xFF", "UTF-16BE"}};
  for (const auto& m : kMarks) {
    if (StartsWith(bytes, m.Mark)) {
      mark = m.Mark.size();
      return m.Charset;
    }
  }
  return nullptr;
}

constexpr std::string_view kNotUtf8 =
    "not UTF-8 text (this line holds bytes that UTF-8 does not allow); convert the file to "
    "UTF-8 or name its character set";
constexpr std::string_view kNul = "not a text file: it holds a NUL byte";

}  // namespace

text::TResult<std::string> ImportText(std::string bytes, const TImportTextOptions& options) {
  if (bytes.size() > options.MaxBytes) return TooLarge(bytes.size(), options);

  std::string charset = options.Charset;
  if (charset.empty()) {
    std::size_t mark = 0;
    if (const char* marked = MarkedCharset(bytes, mark)) {
      charset = marked;
      bytes.erase(0, mark);
    }
  }
  if (!charset.empty() && !text::IsUtf8Name(charset)) {
    auto converted = text::ConvertToUtf8(bytes, charset);
    if (!converted) return converted.Error();
    bytes = std::move(converted).Value();
  }
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.erase(0, 3);

  if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
    return text::TFormatError{std::string(kNul), text::LineAtOffset(bytes, nul)};

  if (const std::size_t bad = text::FindInvalidUtf8(bytes); bad != std::string::npos) {
    const std::string declared =
        charset.empty() && BeginsWithVCard(bytes) ? DeclaredCharset(bytes) : std::string();
    if (declared.empty() || text::IsUtf8Name(declared))
      return text::TFormatError{std::string(kNotUtf8), text::LineAtOffset(bytes, bad)};
    auto converted = text::ConvertToUtf8(bytes, declared);
    if (!converted) return converted.Error();
    bytes = std::move(converted).Value();
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
      return text::TFormatError{std::string(kNul), text::LineAtOffset(bytes, nul)};
  }
  return bytes;
}

TImportTextPieces::TImportTextPieces(const TImportTextOptions& options, std::string_view head,
                                     std::size_t size)
    : Options(options), Charset(options.Charset), Size(size) {
  if (Charset.empty()) {
    std::size_t mark = 0;
    if (MarkedCharset(head, mark)) Pieces = false;
  } else if (text::IsUtf8Name(Charset)) {
    Charset.clear();
  } else {
    // A charset whose line end is not the one byte '\n' (UTF-16, UTF-32) cannot be cut there;
    // nor can one iconv refuses, which ImportText then names.
    const auto probe = text::ConvertToUtf8("\n", Charset);
    if (!probe || probe.Value() != "\n") Pieces = false;
  }
}

text::TResult<std::string> TImportTextPieces::Convert(std::string_view piece) {
  const bool first = FirstPiece;
  FirstPiece = false;
  std::string text;
  // A declared charset reads the file as it was, its UTF-8 byte order mark dropped first.
  if (first && FromDeclared && StartsWith(piece, "\xEF\xBB\xBF")) piece.remove_prefix(3);
  if (!Charset.empty()) {
    auto converted = text::ConvertToUtf8(piece, Charset);
    if (!converted) {
      text::TFormatError error = converted.Error();
      if (error.Line > 0) error.Line += Line - 1;
      return error;
    }
    text = std::move(converted).Value();
  } else {
    text.assign(piece);
  }
  if (first && StartsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

void TImportTextPieces::Check(std::string_view piece) {
  if (Found) return;
  auto text = Convert(piece);
  if (!text) {
    Found = true;
    Failure = text.Error();
    return;
  }
  const std::string& t = text.Value();
  if (NulLine == 0)
    if (const std::size_t nul = t.find('\0'); nul != std::string::npos)
      NulLine = Line - 1 + text::LineAtOffset(t, nul);
  if (BadLine == 0)
    if (const std::size_t bad = text::FindInvalidUtf8(t); bad != std::string::npos)
      BadLine = Line - 1 + text::LineAtOffset(t, bad);
  if (!HeadSeen) {
    const std::size_t begin = t.find_first_not_of("\r\n \t");
    if (begin != std::string::npos) {
      HeadSeen = true;
      VCard = BeginsWithVCard(std::string_view(t).substr(begin));
    }
  }
  if (!DeclaredSeen && Options.Charset.empty() && Charset.empty()) {
    Declared = DeclaredCharset(t);
    DeclaredSeen = !Declared.empty();
  }
  Line += text::LineAtOffset(t, t.size()) - 1;
}

text::TResult<bool> TImportTextPieces::Checked() {
  if (Size > Options.MaxBytes) return TooLarge(Size, Options);
  if (Found) return Failure;
  if (NulLine > 0) return text::TFormatError{std::string(kNul), NulLine};
  if (BadLine > 0) {
    // Converted bytes that are still no UTF-8 cannot come from iconv; this is the file as it
    // was, which a vCard may say how to read.
    const bool declared =
        !Charset.empty() || !VCard || Declared.empty() || text::IsUtf8Name(Declared);
    if (declared) return text::TFormatError{std::string(kNotUtf8), BadLine};
    Charset = Declared;
    FromDeclared = true;
  }
  const bool again = BadLine > 0;
  FirstPiece = true;
  Line = 1;
  NulLine = BadLine = 0;
  return !again;
}

text::TResult<std::string> TImportTextPieces::Text(std::string_view piece) {
  auto text = Convert(piece);
  if (text) Line += text::LineAtOffset(text.Value(), text.Value().size()) - 1;
  return text;
}

}  // namespace kalmir
