/*
 * Converts between the stored cp866 bytes and the forms that HTML, URLs and searches need, and
 * reads form fields and numbers back. For the page, ShownUtf8 makes UTF-8 and AppendHtml then
 * escapes it. For URLs, NumberInUrl makes UTF-8 and percent-encodes it; once the server has undone
 * the %XX, Cp866FromUrl takes the UTF-8 back to cp866. The functions share no state.
 */
#include "web/site/site_text.h"

#include <charconv>

#include "text/cp866.h"
#include "text/markup.h"
#include "text/utf8.h"
#include "web/http/http_parts.h"

namespace kalmir {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void AppendHtml(std::string& out, std::string_view utf8) { text::AppendMarkup(out, utf8); }

std::string Html(std::string_view utf8) { return text::Markup(utf8); }

std::string ShownUtf8(std::string_view cp866) {
  std::string out;
  // Two bytes a character fit Cyrillic; the drawing characters take three, so this is a guess and
  // the string may still grow.
  out.reserve(cp866.size() * 2);
  for (const char c : cp866) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte))
      out += ' ';
    else
      text::AppendUtf8(out, byte);
  }
  return out;
}

void AppendHtmlCp866(std::string& out, std::string_view cp866) {
  AppendHtml(out, ShownUtf8(cp866));
}

std::string HtmlCp866(std::string_view cp866) {
  std::string out;
  AppendHtmlCp866(out, cp866);
  return out;
}

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      // The high half of the byte comes first: 0xD0 gives 13 and 0, so "%D0".
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string NumberInUrl(std::string_view cp866) {
  std::string utf8;
  // Control bytes are kept here, unlike in ShownUtf8, or the number would not come back as the
  // same bytes.
  text::AppendUtf8FromCp866(utf8, cp866);
  return PercentEncode(utf8);
}

std::optional<std::string> Cp866FromUrl(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    bool valid = true;
    // The loop has no step of its own: DecodeUtf8At moves i past the character it read.
    const char32_t cp = text::DecodeUtf8At(utf8, i, valid);
    if (!valid) return std::nullopt;
    const int byte = text::Cp866FromCodePoint(cp);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

TWebHeaders ParseForm(std::string_view body, std::size_t maxPairs) {
  return http::ParseQuery(body, maxPairs);
}

const std::string* FormValue(const TWebHeaders& form, std::string_view name) {
  // The first of several equal names wins. The pointer leads into form and is good only while form
  // lives unchanged.
  for (const auto& [key, value] : form)
    if (key == name) return &value;
  return nullptr;
}

std::optional<std::int64_t> ParseWhole(std::string_view text, std::int64_t low, std::int64_t high) {
  // The largest int64 has 19 digits, yet 19 digits can still overflow, which from_chars reports
  // below. Leading zeros count towards the length.
  if (text.empty() || text.size() > 19) return std::nullopt;
  // from_chars would take a leading minus, so signs have to be refused here.
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string FoldCp866(std::string_view cp866) {
  std::string out(cp866);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    // Lower case lies in two runs with drawing characters between them: А (0x80) goes to 0xA0, but
    // Р (0x90) goes to 0xE0, hence the two offsets.
    if (b >= 'A' && b <= 'Z')
      c = static_cast<char>(b + 32);
    else if (b >= 0x80 && b <= 0x8F)  // А..П
      c = static_cast<char>(b + 0x20);
    else if (b >= 0x90 && b <= 0x9F)  // Р..Я
      c = static_cast<char>(b + 0x50);
    else if (b == 0xF0)  // Ё
      c = static_cast<char>(0xF1);
  }
  return out;
}

}  // namespace kalmir
