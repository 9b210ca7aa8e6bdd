// Text written into HTML or SVG (XML) markup: the one escape of the tree for pages and
// pictures, so that a name or a comment from a file, the unit or a request shows as text and
// never as markup. Bytes that are no UTF-8 become U+FFFD first, so a page stays valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace text {

// utf8 with & < > " ' escaped, valid for element content and for quoted attribute values.
void AppendMarkup(std::string& out, std::string_view utf8);
std::string Markup(std::string_view utf8);

}  // namespace text
