#include "formats/ncid_line.h"

#include <cstdio>

#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

void AppendCp866Field(std::string& out, std::string_view cp866) {
  for (char c : cp866) {
    const auto b = static_cast<uint8_t>(c);
    if (c == '*')
      out.push_back('?');
    else if (b < 0x20 || b == 0x7F)
      out.push_back(' ');
    else
      text::AppendUtf8(out, b);
  }
}

void AppendUtf8Field(std::string& out, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    bool valid;
    const char32_t cp = text::DecodeUtf8At(utf8, i, valid);
    if (cp == '*')
      out.push_back('?');
    else if (IsControl(cp))
      out.push_back(' ');
    else
      text::AppendCodePoint(out, cp);
  }
}

void AppendDigits(std::string& out, int value, int width) {
  char buf[8];
  const int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
  out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

void AppendNcidLine(std::string& out, TNcidLineKind kind, const TCallFields& call,
                    TLocalDate today) {
  out += kind == TNcidLineKind::Call ? "CID: *DATE*" : "CIDLOG: *DATE*";
  if (const auto date = CallDate(call.Date, today)) {
    AppendDigits(out, date->Month, 2);
    AppendDigits(out, date->Day, 2);
    AppendDigits(out, date->Year, 4);
  } else {
    const TStoredDigits d = StoredDigits(call.Date, '.');
    out.append(d.Second, 2);
    out.append(d.First, 2);
    AppendDigits(out, today.Year, 4);
  }
  out += "*TIME*";
  if (const auto time = ParseStoredTime(call.Time)) {
    AppendDigits(out, time->Hour, 2);
    AppendDigits(out, time->Minute, 2);
  } else {
    const TStoredDigits d = StoredDigits(call.Time, ':');
    out.append(d.First, 2);
    out.append(d.Second, 2);
  }
  out += "*LINE*";
  if (call.Line.empty())
    out += '-';
  else
    AppendUtf8Field(out, call.Line);
  out += "*NMBR*";
  AppendCp866Field(out, call.Number);
  out += "*MESG*NONE*NAME*";
  if (const auto name = NameOf(call))
    AppendCp866Field(out, *name);
  else
    out += "NO NAME";
  out += "*\r\n";
}

}  // namespace kalmir
