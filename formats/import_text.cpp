#include "formats/import_text.h"

#include "formats/charset.h"
#include "formats/utf8.h"
#include "formats/vcard_reader.h"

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

}  // namespace

TResult<std::string> ImportText(std::string bytes, const TImportTextOptions& options) {
  if (bytes.size() > options.MaxBytes)
    return TFormatError{"the file is " + MiB(bytes.size()) + " MiB; files larger than " +
                        MiB(options.MaxBytes) + " MiB are not read"};

  std::string charset = options.Charset;
  if (charset.empty()) {
    static constexpr struct {
      std::string_view Mark;
      const char* Charset;
    } kMarks[] = {{std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
                  {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
                  {"\xFF\xFE", "UTF-16LE"},
                  {"\xFE\xFF", "UTF-16BE"}};
    for (const auto& m : kMarks) {
      if (StartsWith(bytes, m.Mark)) {
        charset = m.Charset;
        bytes.erase(0, m.Mark.size());
        break;
      }
    }
  }
  if (!charset.empty() && !IsUtf8Name(charset)) {
    auto converted = ConvertToUtf8(bytes, charset);
    if (!converted) return converted.Error();
    bytes = std::move(converted).Value();
  }
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.erase(0, 3);

  if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
    return TFormatError{"not a text file: it holds a NUL byte", LineAtOffset(bytes, nul)};

  if (const std::size_t bad = FindInvalidUtf8(bytes); bad != std::string::npos) {
    const std::string declared =
        charset.empty() && BeginsWithVCard(bytes) ? DeclaredCharset(bytes) : std::string();
    if (declared.empty() || IsUtf8Name(declared))
      return TFormatError{
          "not UTF-8 text (this line holds bytes that UTF-8 does not allow); convert the file "
          "to UTF-8 or name its character set",
          LineAtOffset(bytes, bad)};
    auto converted = ConvertToUtf8(bytes, declared);
    if (!converted) return converted.Error();
    bytes = std::move(converted).Value();
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
      return TFormatError{"not a text file: it holds a NUL byte", LineAtOffset(bytes, nul)};
  }
  return bytes;
}

}  // namespace kalmir
