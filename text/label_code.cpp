#include "text/label_code.h"

namespace text {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool StandsForItself(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is no code's: one label, one code
}

}  // namespace

std::string LabelCode(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (const char c : label) {
    if (StandsForItself(c)) {
      out += c;
    } else if (c == '_') {
      out += "__";
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '_';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> LabelOfCode(std::string_view code) {
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (StandsForItself(c)) {
      out += c;
      continue;
    }
    if (c != '_' || i + 1 >= code.size()) return std::nullopt;
    if (code[i + 1] == '_') {
      out += '_';
      ++i;
      continue;
    }
    if (i + 2 >= code.size()) return std::nullopt;
    const int high = HexValue(code[i + 1]);
    const int low = HexValue(code[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    // A byte that stands for itself has no hex form in a code.
    if (StandsForItself(byte) || byte == '_') return std::nullopt;
    out += byte;
    i += 2;
  }
  return out;
}

}  // namespace text
