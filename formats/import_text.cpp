#include "formats/import_text.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>

#include "formats/utf8.h"

namespace kalmir {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool IsCharsetNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.';
}

// The value of the first CHARSET= parameter in the text, or empty.
std::string DeclaredCharset(std::string_view text) {
  static constexpr std::string_view kKey = "charset=";
  for (std::size_t i = 0; i + kKey.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < kKey.size() && AsciiLower(text[i + k]) == kKey[k]) ++k;
    if (k < kKey.size()) continue;
    std::size_t e = i + kKey.size();
    if (e < text.size() && text[e] == '"') ++e;
    const std::size_t b = e;
    while (e < text.size() && IsCharsetNameChar(text[e])) ++e;
    return std::string(text.substr(b, e - b));
  }
  return {};
}

std::string MiB(std::size_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

}  // namespace

bool IsUtf8Name(std::string_view charset) {
  std::string lower;
  for (char c : charset) lower += AsciiLower(c);
  return lower == "utf-8" || lower == "utf8";
}

TResult<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset) {
  if (charset.empty() || charset.size() > 40)
    return TFormatError{"the character set name " + QuoteForMessage(charset) + " is not usable"};
  for (char c : charset)
    if (!IsCharsetNameChar(c))
      return TFormatError{"the character set name " + QuoteForMessage(charset) +
                          " is not usable"};
  const std::string name(charset);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    return TFormatError{"the character set " + QuoteForMessage(charset) + " is not known"};
  std::string out;
  out.resize(bytes.size() + bytes.size() / 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t done = 0;
  TFormatError failure;
  bool failed = false;
  while (in_left > 0) {
    char* dst = out.data() + done;
    std::size_t dst_left = out.size() - done;
    const std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    done = static_cast<std::size_t>(dst - out.data());
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    const std::size_t at = bytes.size() - in_left;
    failed = true;
    failure = TFormatError{errno == EINVAL
                               ? "the text ends inside a character of " + QuoteForMessage(charset)
                               : "a byte sequence that is no character of " +
                                     QuoteForMessage(charset),
                           LineAtOffset(bytes, at)};
    break;
  }
  if (!failed) {
    // Ends a shift state of a stateful charset; a few bytes at most.
    out.resize(done + 16);
    char* dst = out.data() + done;
    std::size_t dst_left = 16;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    done = static_cast<std::size_t>(dst - out.data());
  }
  iconv_close(cd);
  if (failed) return failure;
  out.resize(done);
  return out;
}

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
    const std::string declared = charset.empty() ? DeclaredCharset(bytes) : std::string();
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
