#include "formats/csv_writer.h"

#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

bool NeedsQuotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Appends text with every '"' doubled.
void AppendDoubled(std::string& out, std::string_view text) {
  for (std::size_t at; (at = text.find('"')) != std::string_view::npos;) {
    out.append(text.substr(0, at + 1));
    out += '"';
    text.remove_prefix(at + 1);
  }
  out.append(text);
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view utf8, bool first) {
  if (!first) out += ',';
  const bool quote = NeedsQuotes(utf8);
  if (quote) out += '"';
  if (text::IsValidUtf8(utf8)) {
    if (quote)
      AppendDoubled(out, utf8);
    else
      out.append(utf8);
  } else {
    std::string valid;
    text::AppendValidUtf8(valid, utf8);
    AppendDoubled(out, valid);
  }
  if (quote) out += '"';
}

void AppendCsvFieldCp866(std::string& out, std::string_view cp866, bool first) {
  if (!first) out += ',';
  // The characters that call for quotes are ASCII, the same bytes in cp866.
  const bool quote = NeedsQuotes(cp866);
  if (quote) out += '"';
  for (char c : cp866) {
    if (c == '"') out += '"';  // a '"' means quote is set
    text::AppendUtf8(out, static_cast<uint8_t>(c));
  }
  if (quote) out += '"';
}

void AppendCsvRecord(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view f : fields) {
    AppendCsvField(out, f, first);
    first = false;
  }
  EndCsvRecord(out);
}

}  // namespace kalmir
