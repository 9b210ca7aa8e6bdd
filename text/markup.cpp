#include "text/markup.h"

#include "text/utf8.h"

namespace text {

void AppendMarkup(std::string& out, std::string_view utf8) {
  std::string valid;
  AppendValidUtf8(valid, utf8);
  out.reserve(out.size() + valid.size());
  for (const char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string Markup(std::string_view utf8) {
  std::string out;
  AppendMarkup(out, utf8);
  return out;
}

}  // namespace text
