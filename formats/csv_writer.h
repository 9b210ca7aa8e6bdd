// CSV as RFC 4180 writes it: fields separated by ',', records ended by CRLF, a field quoted
// only when it holds ',', '"', CR or LF, a '"' inside a quoted field doubled. Spaces are part
// of a field and are never trimmed or quoted. The output is UTF-8: cp866 fields are
// converted, broken UTF-8 becomes U+FFFD.
//
// A record is written field by field into the caller's string: AppendCsvField for each field
// with first set on the first, then EndCsvRecord.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kalmir {

void AppendCsvField(std::string& out, std::string_view utf8, bool first = false);
void AppendCsvFieldCp866(std::string& out, std::string_view cp866, bool first = false);
inline void EndCsvRecord(std::string& out) { out += "\r\n"; }

// A whole record of UTF-8 fields.
void AppendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields);

}  // namespace kalmir
