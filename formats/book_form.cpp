#include "formats/book_form.h"

#include <cstdio>

#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

bool IsSeparator(char32_t cp, bool dash_is_digit) {
  switch (cp) {
    case ' ':
    case '\t':
    case 0xA0:
    case '.':
    case '(':
    case ')':
      return true;
    case '-':
      return !dash_is_digit;
    default:
      return false;
  }
}

bool IsUnitLetter(char32_t cp) {
  return cp == '-' || cp == 'P' || cp == '_' || cp == 'A' || cp == 'H';
}

std::string CodePointName(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string OneCharacter(char32_t cp) {
  std::string s;
  text::AppendCodePoint(s, cp);
  return text::QuoteForMessage(s);
}

}  // namespace

text::TResult<std::string> BookPhoneFromText(std::string_view utf8,
                                             const TPhoneImportOptions& options) {
  std::string digits;
  bool plus_allowed = true;  // a '+' only before the first digit, and only one
  for (std::size_t i = 0; i < utf8.size();) {
    bool valid;
    const char32_t cp = text::DecodeUtf8At(utf8, i, valid);
    if (cp >= '0' && cp <= '9') {
      digits += static_cast<char>(cp);
      plus_allowed = false;
    } else if (options.UnitAlphabet && IsUnitLetter(cp)) {
      digits += static_cast<char>(cp);
      plus_allowed = false;
    } else if (IsSeparator(cp, options.UnitAlphabet)) {
      continue;
    } else if (cp == '+' && plus_allowed) {
      plus_allowed = false;
    } else {
      return text::TFormatError{"the number " + text::QuoteForMessage(utf8) + " holds " +
                                OneCharacter(cp) + ", which is neither a digit nor a separator"};
    }
  }
  if (digits.empty())
    return text::TFormatError{"the number " + text::QuoteForMessage(utf8) + " has no digits"};
  if (digits.size() > kBookPhoneLength) {
    if (!options.KeepLast7)
      return text::TFormatError{"the number " + text::QuoteForMessage(utf8) + " has " +
                                std::to_string(digits.size()) +
                                " digits; the phone book holds at most 7"};
    digits.erase(0, digits.size() - kBookPhoneLength);
  }
  digits.resize(kBookPhoneLength, ' ');
  return digits;
}

text::TResult<std::string> BookCommentFromText(std::string_view utf8,
                                               const TCommentImportOptions& options,
                                               int* replaced) {
  std::string cp866;
  if (replaced) *replaced = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    bool valid;
    const char32_t cp = text::DecodeUtf8At(utf8, i, valid);
    if (!valid)
      return text::TFormatError{"the comment " + text::QuoteForMessage(utf8) +
                                " is not valid UTF-8"};
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      // A CRLF pair is one line break, one space.
      if (cp == '\n' && !cp866.empty() && cp866.back() == ' ' && i >= 2 && utf8[i - 2] == '\r')
        continue;
      cp866 += ' ';
      continue;
    }
    const int b = text::Cp866FromCodePoint(cp);
    if (b < 0 && options.ReplaceUnknown) {
      cp866 += '?';
      if (replaced) ++*replaced;
      continue;
    }
    if (b < 0)
      return text::TFormatError{"the comment " + text::QuoteForMessage(utf8) + " holds " +
                                OneCharacter(cp) + " (" + CodePointName(cp) +
                                "), which code page 866 has no form for"};
    cp866 += static_cast<char>(b);
  }
  if (cp866.size() > kBookCommentLength) {
    if (!options.Truncate)
      return text::TFormatError{"the comment " + text::QuoteForMessage(utf8) + " is " +
                                std::to_string(cp866.size()) +
                                " characters long; the phone book holds at most 39"};
    cp866.resize(kBookCommentLength);
  }
  if (cp866.empty()) cp866.push_back(' ');  // assigning " " trips a false -Wrestrict of GCC 12
  return cp866;
}

std::string_view ExportedPhone(std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  return stored;
}

std::string_view ExportedComment(std::string_view stored) {
  if (stored.find_first_not_of(' ') == std::string_view::npos) return {};
  return stored;
}

}  // namespace kalmir
