#include "text/charset.h"

#include <errno.h>
#include <iconv.h>

#include <cctype>

#include "text/cp866.h"
#include "text/utf8.h"

namespace text {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsCharsetNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// Charset names compared the way iconv compares them: case and punctuation do not matter.
std::string Canonical(const std::string& name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string ViaIconv(std::string_view cp866, const std::string& charset) {
  iconv_t cd = iconv_open(charset.c_str(), "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: ASCII survives, the rest cannot be shown.
    std::string out;
    for (char c : cp866) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    return out;
  }
  std::string out;
  char buf[64];
  // One byte at a time, so a character the target lacks costs only itself.
  for (char c : cp866) {
    char* in = &c;
    std::size_t inLeft = 1;
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    if (iconv(cd, &in, &inLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out += '?';
    } else {
      out.append(buf, dst);
    }
  }
  char* dst = buf;
  std::size_t dstLeft = sizeof buf;
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1))
    out.append(buf, dst);  // a stateful target set may need to shift back at the end
  iconv_close(cd);
  return out;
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

std::string Cp866ToCharset(std::string_view cp866, const std::string& charset) {
  if (IsUtf8Name(charset)) return Utf8FromCp866(cp866);
  const std::string canon = Canonical(charset);
  if (canon == "CP866" || canon == "IBM866" || canon == "866") return std::string(cp866);
  return ViaIconv(cp866, charset);
}

}  // namespace text
