// The texts of the web page: every byte from the unit, the files or the request goes into a
// page, a URL or a form only through these.
//
// Stored fields are cp866 and may hold any byte (a record read from a file is not trusted):
// on the page they are UTF-8 with control bytes shown as spaces and the five characters
// HTML gives meaning to escaped, so a comment "<script>" is text. In URLs a stored number is
// its UTF-8 form percent-encoded (every byte but the unreserved ones), which comes back
// through the server's decoding and CodeFromUrl as the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/http/web_site.h"

namespace kalmir {

// UTF-8 (broken sequences become U+FFFD) with & < > " ' escaped.
void AppendHtml(std::string& out, std::string_view utf8);
std::string Html(std::string_view utf8);
// A stored cp866 text for the page: control bytes as spaces, then escaped.
void AppendHtmlCp866(std::string& out, std::string_view cp866);
std::string HtmlCp866(std::string_view cp866);
// A cp866 text as UTF-8 with control bytes as spaces (for JSON and attributes alike).
std::string ShownUtf8(std::string_view cp866);

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string PercentEncode(std::string_view bytes);
// A stored cp866 number as a URL path segment or query value.
std::string NumberInUrl(std::string_view cp866);
// The cp866 text a decoded URL part names: UTF-8 whose every character cp866 has; nothing
// otherwise.
std::optional<std::string> Cp866FromUrl(std::string_view utf8);

// The name=value pairs of an application/x-www-form-urlencoded body ('+' is a space),
// decoded; pairs beyond maxPairs are dropped.
TWebHeaders ParseForm(std::string_view body, std::size_t maxPairs = 64);
const std::string* FormValue(const TWebHeaders& form, std::string_view name);

// A whole decimal number in [low, high]; nothing for anything else (signs, spaces, overflow).
std::optional<std::int64_t> ParseWhole(std::string_view text, std::int64_t low, std::int64_t high);

// A cp866 text with the letters of both alphabets in lower case, for searches that do not
// care about case.
std::string FoldCp866(std::string_view cp866);

}  // namespace kalmir
