#include "platform/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// Unicode of cp866 bytes 0x80..0xFF. The platform layer keeps its own copy rather than reach
// up into the framework's; console text needs no glyphs for the control bytes.
constexpr char16_t kCp866High[128] = {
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
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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

void Write(std::FILE* stream, std::string_view cp866) {
  const std::string text = Cp866ToCharset(cp866, TerminalCharset());
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// What the C library falls back to when the locale named cannot be had.
constexpr const char* kAsciiCharset = "ANSI_X3.4-1968";

// The variable that names the locale of characters, as the C library looks for it, and what
// it names; an empty name when none is set.
std::pair<std::string, std::string> LocaleSource() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return {var, value};
  }
  return {"", "C"};
}

}  // namespace

std::string TerminalCharset() {
  std::string charset = kAsciiCharset;
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    charset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
  }
  return charset;
}

std::string LocaleWarning() {
  // Capital and small A and Ya: a set that has them has the rest of Cyrillic too.
  const std::string charset = TerminalCharset();
  if (Cp866ToCharset("\x80\x9F\xA0\xEF", charset).find('?') == std::string::npos) return {};
  const auto [var, name] = LocaleSource();
  std::string from =
      var.empty() ? std::string("no LC_ALL, LC_CTYPE or LANG is set") : "from " + var;
  std::string text = "kalmir: the locale \"" + name + "\" (" + from + ")";
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc) {
    freelocale(loc);
    text += " has the character set " + charset + ", which cannot show Cyrillic";
  } else {
    text += " is not installed, and its stand-in \"C\" cannot show Cyrillic";
  }
  text += ": the program's Russian texts will show as \"?\".\n";
  text += "kalmir: choose a UTF-8 locale, for example with \"export " +
          (var.empty() ? std::string("LANG") : var) +
          "=C.UTF-8\" (or ru_RU.UTF-8; \"locale -a\" lists the installed ones), and start "
          "kalmir again.\n";
  return text;
}

void WarnAboutLocale() {
  const std::string text = LocaleWarning();
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string Cp866ToCharset(std::string_view cp866, const std::string& charset) {
  const std::string canon = Canonical(charset);
  if (canon == "UTF8") {
    std::string out;
    out.reserve(cp866.size() * 2);
    for (char c : cp866) {
      const auto b = static_cast<unsigned char>(c);
      AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp866High[b - 0x80]});
    }
    return out;
  }
  if (canon == "CP866" || canon == "IBM866" || canon == "866") return std::string(cp866);
  return ViaIconv(cp866, charset);
}

void WriteConsole(std::string_view cp866) { Write(stdout, cp866); }

void WriteMissingFileHint() {
  // cp866 of "Недостающие файлы запишет команда: ", written out: this floor has no literals.
  static constexpr char kText[] =
      "\x8D\xA5\xA4\xAE\xE1\xE2\xA0\xEE\xE9\xA8\xA5 \xE4\xA0\xA9\xAB\xEB "
      "\xA7\xA0\xAF\xA8\xE8\xA5\xE2 \xAA\xAE\xAC\xA0\xAD\xA4\xA0: "
      "kalmir setup --repair .\n";
  Write(stdout, kText);
  // The same for those who read no Russian, where errors go.
  Write(stderr,
        "kalmir: a file of the data folder is missing; kalmir setup --repair . writes the "
        "missing ones and keeps the others (a new folder: kalmir setup DIR)\n");
}
void WriteConsoleError(std::string_view cp866) { Write(stderr, cp866); }

}  // namespace platform
