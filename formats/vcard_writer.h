// vCard 4.0 (RFC 6350) as this program writes it: one card per phone book entry,
//
//   BEGIN:VCARD<CR><LF>
//   VERSION:4.0<CR><LF>
//   FN:<name><CR><LF>
//   TEL:<number><CR><LF>
//   END:VCARD<CR><LF>
//
// TEL keeps its default text value (not a tel: URI), because the number may hold "-" for a
// digit that was not identified, which a tel: URI would read as a separator.
//
// Text values are escaped: '\' as \\, ',' as \,, ';' as \; and a line break (CRLF, LF or a
// lone CR) as \n; other control characters become a space, broken UTF-8 becomes U+FFFD.
// Content lines are folded at 75 octets (CRLF and one space), never inside a UTF-8 sequence
// or an escape pair.
#pragma once

#include <string>
#include <string_view>

namespace kalmir {

// Appends one content line NAME:value with value as escaped text, folded.
void AppendVCardTextLine(std::string& out, std::string_view name, std::string_view utf8);

// Appends a whole card for a name and one number, both UTF-8.
void AppendVCard(std::string& out, std::string_view name, std::string_view number);

}  // namespace kalmir
