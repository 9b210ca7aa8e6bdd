#include "platform/runtime/console.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "text/charset.h"

namespace platform {

namespace {

void Write(std::FILE* stream, std::string_view cp866) {
  const std::string out = text::Cp866ToCharset(cp866, TerminalCharset());
  std::fwrite(out.data(), 1, out.size(), stream);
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
  if (text::Cp866ToCharset("\x80\x9F\xA0\xEF", charset).find('?') == std::string::npos) return {};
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
