// The JSON of a call on the page's API and its event stream: the object of the export
// (formats/call_json.h: n, number, category, date, time, datetime, name, line), where n is the
// call's number as the call log window shows it, plus "record", its record number in the log,
// which the page's URLs, the older pages and the stream's event ids use; an event of the
// stream adds "late" (a call made while nobody listened, told when it was fetched).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/call_date.h"
#include "models/calllog/call_record.h"
#include "text/result.h"

namespace kalmir {

// name: the phone book's comment (cp866), empty when the number has none; lineCode: over a
// collector's lines, the code of the call's line ("line_code"), whose log record is.
std::string SiteCallJson(const TCallRecord& call, TCallRecNo record, std::string_view name,
                         std::string_view line, TLocalDate today,
                         std::optional<bool> late = std::nullopt, std::string_view lineCode = {});

// One Server-Sent Event of a call: "id: <record>\nevent: call\ndata: <json>\n\n".
std::string CallEvent(const TCallRecord& call, TCallRecNo record, std::string_view name,
                      std::string_view line, TLocalDate today, bool late);

}  // namespace kalmir

namespace kalmir {

// The body of PUT /api/book/NUMBER: {"comment": "..."} and, to give the entry another number,
// "number": "..."; other keys are refused, so a typo is not taken for nothing.
struct TBookPut {
  std::string Comment;                // UTF-8
  std::optional<std::string> Number;  // UTF-8
};
// The body read, or the message saying what is wrong with it.
text::TResult<TBookPut> ParseBookPut(std::string_view body);

}  // namespace kalmir
