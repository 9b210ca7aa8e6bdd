#include "service/new_call_line.h"

#include "formats/call_date.h"
#include "outlets/calls/call_texts.h"
#include "text/cp866.h"

namespace kalmir {

namespace {

std::string Digits(std::string_view field, char separator) {
  const TStoredDigits d = StoredDigits(field, separator);
  return std::string(d.First, 2) + separator + std::string(d.Second, 2);
}

}  // namespace

std::string NewCallLine(const TCallRecord& call, std::string_view commentCp866, bool late) {
  std::string line = "new call " + text::Utf8FromCp866(call.Number.View());
  if (auto name = NameOf(CallFieldsOf(call, commentCp866, "-")))
    line += " " + text::Utf8FromCp866(*name);
  line += " " + Digits(call.Date.View(), '.') + " " + Digits(call.Time.View(), ':');
  if (late) line += " (late)";
  return line;
}

}  // namespace kalmir
