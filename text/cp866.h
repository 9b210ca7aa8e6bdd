// Code page 866 is the one character set inside the program: every text, file field and
// screen cell is a single cp866 byte. This is its one table and the conversions between it and
// UTF-8; whatever leaves the program for a terminal, a file or a network line, and whatever
// comes in, passes through here (other charsets through charset.h). Source literals are
// UTF-8 and become cp866 at compile time by the _cp literal ("Файл"_cp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace text {

// The Unicode code points of cp866 bytes 0x80..0xFF; the lower half is ASCII.
inline constexpr char32_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// The Unicode code point shown for each cp866 byte. Bytes 0..31 are shown as the PC glyphs
// (smileys, arrows) so that a cell never holds an invisible control character.
extern const std::array<char32_t, 256> kCp866ToUnicode;

// The cp866 byte for a code point, or -1 when cp866 has none.
constexpr int Cp866FromCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int k = 0; k < 128; ++k)
    if (kCp866High[k] == cp) return 0x80 + k;
  return -1;
}

// Runtime conversions of text. Characters without a cp866 form and broken UTF-8 are
// dropped. Bytes below 0x80 are ASCII both ways (line ends survive); the PC glyphs of
// kCp866ToUnicode are for screen cells only.
std::string Cp866FromUtf8(std::string_view utf8);
std::string Utf8FromCp866(std::string_view cp866);
// Appends the UTF-8 form of one cp866 byte.
void AppendUtf8(std::string& out, uint8_t cp866);
// Appends the UTF-8 form of cp866 text.
void AppendUtf8FromCp866(std::string& out, std::string_view cp866);
// Appends the UTF-8 form of the glyph a screen cell holding cp866 shows (kCp866ToUnicode):
// unlike AppendUtf8, the bytes below 0x20 give the PC glyphs.
void AppendGlyph(std::string& out, uint8_t cp866);

namespace detail {

// The cp866 bytes of the UTF-8 characters Cs, worked out once at compile time.
template <char... Cs>
struct Cp866Literal {
  static constexpr auto Make() {
    const char in[] = {Cs..., '\0'};
    struct Result {
      std::array<char, sizeof...(Cs) + 1> Bytes{};
      std::size_t Length = 0;
    } r;
    const std::string_view s(in, sizeof...(Cs));
    for (std::size_t i = 0; i < s.size();) {
      bool valid = false;
      const char32_t cp = DecodeUtf8At(s, i, valid);
      const int b = valid ? Cp866FromCodePoint(cp) : -1;
      if (b < 0) throw "character without a code page 866 form in a literal";
      r.Bytes[r.Length++] = static_cast<char>(b);
    }
    return r;
  }
  static constexpr auto Value = Make();
};

}  // namespace detail

namespace literals {
// "текст"_cp: the cp866 bytes of a UTF-8 literal, converted at compile time (the framework
// offers it as tv::literals). It is the character-pack form of the literal operator (a GNU
// extension that GCC and Clang share): the class-type form crashes Clang 14 when a
// std::string is initialised from it.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#endif
template <typename C, C... Cs>
constexpr std::string_view operator""_cp() {
  static_assert(sizeof(C) == 1, "_cp takes narrow (UTF-8) literals");
  constexpr auto& v = detail::Cp866Literal<static_cast<char>(Cs)...>::Value;
  return std::string_view(v.Bytes.data(), v.Length);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}  // namespace literals

}  // namespace text
