#include "formats/json_writer.h"

#include <charconv>
#include <cmath>

#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

void AppendEscapedAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c < 0x20) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      AppendEscapedAscii(out, c);
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool valid;
    const char32_t cp = text::DecodeUtf8At(utf8, i, valid);
    if (!valid) {
      text::AppendCodePoint(out, text::kReplacementCharacter);
    } else if (cp == 0x2028) {
      out += "\\u2028";
    } else if (cp == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(utf8.substr(start, i - start));
    }
  }
  out += '"';
}

void AppendJsonStringCp866(std::string& out, std::string_view cp866) {
  out += '"';
  for (char c : cp866) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      AppendEscapedAscii(out, b);
    else
      text::AppendUtf8(out, b);
  }
  out += '"';
}

void TJsonWriter::BeforeValue() {
  if (AfterKey) {
    AfterKey = false;
    return;
  }
  if (Depth > 0 && Depth <= 64) {
    const std::uint64_t bit = std::uint64_t{1} << (Depth - 1);
    if (HasItems & bit) Out += ',';
    HasItems |= bit;
  }
}

void TJsonWriter::Open(char bracket) {
  BeforeValue();
  Out += bracket;
  ++Depth;
  if (Depth <= 64) HasItems &= ~(std::uint64_t{1} << (Depth - 1));
}

void TJsonWriter::Close(char bracket) {
  Out += bracket;
  if (Depth > 0) --Depth;
}

void TJsonWriter::BeginObject() { Open('{'); }
void TJsonWriter::EndObject() { Close('}'); }
void TJsonWriter::BeginArray() { Open('['); }
void TJsonWriter::EndArray() { Close(']'); }

void TJsonWriter::Key(std::string_view utf8) {
  BeforeValue();
  AppendJsonString(Out, utf8);
  Out += ':';
  AfterKey = true;
}

void TJsonWriter::String(std::string_view utf8) {
  BeforeValue();
  AppendJsonString(Out, utf8);
}

void TJsonWriter::StringCp866(std::string_view cp866) {
  BeforeValue();
  AppendJsonStringCp866(Out, cp866);
}

void TJsonWriter::Int(std::int64_t value) {
  BeforeValue();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  Out.append(buf, r.ptr);
}

void TJsonWriter::Double(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    Out += "null";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  Out.append(buf, r.ptr);
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  Out += value ? "true" : "false";
}

void TJsonWriter::Null() {
  BeforeValue();
  Out += "null";
}

}  // namespace kalmir
