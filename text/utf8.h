// Strict UTF-8 for the text that leaves or enters the program: the tree's one encoder and one
// decoder. Everything written for other programs is valid UTF-8 whatever the input held, and
// everything read is checked before it is trusted.
//
// Strict means RFC 3629: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above
// U+10FFFF. A broken sequence decodes as one U+FFFD for its maximal valid prefix (the lead
// byte and the continuation bytes that fitted), the practice Unicode recommends, so that one
// bad byte never swallows the good characters after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the character at s[i] and moves i past it; i < s.size() on entry. A broken
// sequence gives kReplacementCharacter with valid set to false. Usable at compile time (the
// framework's cp866 literals decode their source text with it).
constexpr char32_t DecodeUtf8At(std::string_view s, std::size_t& i, bool& valid) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  valid = true;
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  // The second byte's range carries the overlong, surrogate and upper-limit checks.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    valid = false;
    return kReplacementCharacter;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) {
      valid = false;
      return kReplacementCharacter;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < lo || b > hi) {
      valid = false;
      return kReplacementCharacter;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

// The offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t FindInvalidUtf8(std::string_view s);
inline bool IsValidUtf8(std::string_view s) { return FindInvalidUtf8(s) == std::string_view::npos; }

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF give U+FFFD.
void AppendCodePoint(std::string& out, char32_t cp);

// Appends s with every broken sequence replaced by U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view s);

// The 1-based line that byte offset lies on (LF, CRLF and a lone CR each end a line).
int LineAtOffset(std::string_view text, std::size_t offset);

// Outside text quoted for a message to the user: at most max_chars characters, control
// characters shown as \xNN or \n, broken UTF-8 as U+FFFD, so that a message can never carry
// an escape sequence to a terminal or a line break into a log.
std::string QuoteForMessage(std::string_view utf8, std::size_t max_chars = 60);

// Outside text written into a line of our own (a log, a message, a name on screen) with each
// control byte (below 0x20, and 0x7F) replaced by stand_in: one event stays one line and carries
// no escape sequence to a terminal. The other bytes pass as they are, UTF-8 or code page 866.
void AppendWithoutControls(std::string& out, std::string_view s, char stand_in = '?');
std::string WithoutControls(std::string_view s, char stand_in = '?');

}  // namespace text
