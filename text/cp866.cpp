#include "text/cp866.h"

#include "text/utf8.h"

namespace text {

namespace {

// The screen glyphs of the PC character ROM for the control range; 0x00 shows as a blank.
constexpr char32_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 256> MakeTable() {
  std::array<char32_t, 256> t{};
  for (int b = 0; b < 32; ++b) t[b] = kLowGlyphs[b];
  for (int b = 0x20; b < 0x7F; ++b) t[b] = static_cast<char32_t>(b);
  t[0x7F] = 0x2302;  // the house glyph
  for (int b = 0x80; b < 0x100; ++b) t[b] = kCp866High[b - 0x80];
  return t;
}

}  // namespace

const std::array<char32_t, 256> kCp866ToUnicode = MakeTable();

std::string Cp866FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    bool valid;
    const int b = Cp866FromCodePoint(DecodeUtf8At(utf8, i, valid));
    if (valid && b >= 0) out.push_back(static_cast<char>(b));
  }
  return out;
}

// Text, not screen cells: bytes below 0x80 stay ASCII (line ends and tabs survive), only the
// upper half is translated.
void AppendUtf8(std::string& out, uint8_t cp866) {
  if (cp866 < 0x80)
    out.push_back(static_cast<char>(cp866));
  else
    AppendCodePoint(out, kCp866High[cp866 - 0x80]);
}

void AppendUtf8FromCp866(std::string& out, std::string_view cp866) {
  for (char c : cp866) AppendUtf8(out, static_cast<uint8_t>(c));
}

void AppendGlyph(std::string& out, uint8_t cp866) { AppendCodePoint(out, kCp866ToUnicode[cp866]); }

std::string Utf8FromCp866(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 2);
  AppendUtf8FromCp866(out, cp866);
  return out;
}

}  // namespace text
