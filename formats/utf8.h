// Strict UTF-8 for the text that leaves or enters the program. Everything written for other
// programs is valid UTF-8 whatever the input held, and everything read is checked before it
// is trusted.
//
// Strict means RFC 3629: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above
// U+10FFFF. A broken sequence decodes as one U+FFFD for its maximal valid prefix (the lead
// byte and the continuation bytes that fitted), the practice Unicode recommends, so that one
// bad byte never swallows the good characters after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmir {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the character at s[i] and moves i past it; i < s.size() on entry. A broken
// sequence gives kReplacementCharacter with valid set to false.
char32_t DecodeUtf8At(std::string_view s, std::size_t& i, bool& valid);

// The offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t FindInvalidUtf8(std::string_view s);
inline bool IsValidUtf8(std::string_view s) { return FindInvalidUtf8(s) == std::string_view::npos; }

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF give U+FFFD.
void AppendCodePoint(std::string& out, char32_t cp);

// Appends s with every broken sequence replaced by U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view s);

// Appends the UTF-8 form of cp866 text; bytes below 0x80 stay as they are.
void AppendUtf8FromCp866(std::string& out, std::string_view cp866);

// The 1-based line that byte offset lies on (LF, CRLF and a lone CR each end a line).
int LineAtOffset(std::string_view text, std::size_t offset);

// Outside text quoted for a message to the user: at most max_chars characters, control
// characters shown as \xNN or \n, broken UTF-8 as U+FFFD, so that a message can never carry
// an escape sequence to a terminal or a line break into a log.
std::string QuoteForMessage(std::string_view utf8, std::size_t max_chars = 60);

}  // namespace kalmir
