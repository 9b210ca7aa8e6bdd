#include "formats/charset.h"

#include <errno.h>
#include <iconv.h>

#include "formats/utf8.h"

namespace kalmir {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsCharsetNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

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
      return TFormatError{"the character set name " + QuoteForMessage(charset) + " is not usable"};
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
    failure = TFormatError{
        errno == EINVAL ? "the text ends inside a character of " + QuoteForMessage(charset)
                        : "a byte sequence that is no character of " + QuoteForMessage(charset),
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

}  // namespace kalmir
