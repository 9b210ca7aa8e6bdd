/*
 * Checks, repairs and prints text whose encoding may be broken. The private scan NextInvalid walks
 * a string with DecodeUtf8At: the validity check takes its first hit, and the repair loop resumes
 * from the end of each one. Quoting decodes character by character and passes what needs no escape
 * to AppendCodePoint, while the control filter works on single bytes and so suits code page 866
 * too.
 */
#include "text/utf8.h"

#include <cstdio>

namespace text {

namespace {

// The offset of the first broken sequence at or after from (npos when none), and in end the
// offset just past it.
std::size_t NextInvalid(std::string_view s, std::size_t from, std::size_t& end) {
  for (std::size_t i = from; i < s.size();) {
    // Runs of ASCII are the common case: skip them without decoding.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool valid;
    // The decoder moves i past at least the lead byte even when the sequence is broken, so this
    // loop always ends.
    DecodeUtf8At(s, i, valid);
    if (!valid) {
      end = i;
      return start;
    }
  }
  end = s.size();
  return std::string_view::npos;
}

}  // namespace

std::size_t FindInvalidUtf8(std::string_view s) {
  std::size_t end;
  return NextInvalid(s, 0, end);
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For U+20AC the three pieces are 0x2, 0x02 and 0x2C, which gives the bytes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendValidUtf8(std::string& out, std::string_view s) {
  std::size_t from = 0, end;
  // Resuming at end skips the whole broken sequence: with E2 82 between "a" and "b", bad is 1 and
  // end is 3, so "b" survives.
  for (std::size_t bad; (bad = NextInvalid(s, from, end)) != std::string_view::npos; from = end) {
    out.append(s.substr(from, bad - from));
    AppendCodePoint(out, kReplacementCharacter);
  }
  out.append(s.substr(from));
}

int LineAtOffset(std::string_view text, std::size_t offset) {
  int line = 1;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
    } else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
      ++line;
    }
  }
  return line;
}

void AppendWithoutControls(std::string& out, std::string_view s, char stand_in) {
  for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? stand_in : c;
}

std::string WithoutControls(std::string_view s, char stand_in) {
  std::string out;
  out.reserve(s.size());
  AppendWithoutControls(out, s, stand_in);
  return out;
}

std::string QuoteForMessage(std::string_view utf8, std::size_t max_chars) {
  std::string out = "\"";
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    // The limit counts characters of the input, an escape being one, and the dots appear only when
    // something is left over.
    if (chars == max_chars) {
      out += "...";
      break;
    }
    bool valid;
    const char32_t cp = DecodeUtf8At(utf8, i, valid);
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(cp));
      out += hex;
    } else {
      AppendCodePoint(out, cp);
    }
    ++chars;
  }
  out += '"';
  return out;
}

}  // namespace text
