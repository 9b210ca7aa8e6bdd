/*
 * Turns a call record into the JSON object and the stream event the page reads, and reads the JSON
 * body of a book change. CallEvent wraps the text of SiteCallJson, so both give a call the same
 * keys.
 */
#include "web/site/site_json.h"

#include <nlohmann/json.hpp>

#include "formats/call_fields.h"
#include "formats/call_json.h"
#include "formats/json_writer.h"
#include "outlets/calls/call_texts.h"

namespace kalmir {

std::string SiteCallJson(const TCallRecord& call, TCallRecNo record, std::string_view name,
                         std::string_view line, TLocalDate today, std::optional<bool> late,
                         std::string_view lineCode) {
  const TCallFields fields = CallFieldsOf(call, name, line);
  std::string out;
  TJsonWriter json(out);
  // The number n is one less than the record: record 1 gives 0. Widening to 64 bits comes before
  // the subtraction.
  WriteCallJson(json, fields, today, std::int64_t{record} - 1);
  // The export's object, closed; the page's keys go in before its brace.
  out.pop_back();
  out += ",\"record\":" + std::to_string(record);
  if (late) out += *late ? ",\"late\":true" : ",\"late\":false";
  if (!lineCode.empty()) {
    out += ",\"line_code\":";
    // A second writer on the same string, used for its quoting and escaping of the code.
    TJsonWriter code(out);
    code.String(lineCode);
  }
  out += '}';
  return out;
}

std::string CallEvent(const TCallRecord& call, TCallRecNo record, std::string_view name,
                      std::string_view line, TLocalDate today, bool late) {
  // The JSON has no line break (the writer escapes every control character), so it is one
  // data line.
  return "id: " + std::to_string(record) +
         "\nevent: call\ndata: " + SiteCallJson(call, record, name, line, today, late) + "\n\n";
}

text::TResult<TBookPut> ParseBookPut(std::string_view body) {
  // With exceptions off, broken text gives a discarded value, not a throw; an array parses but is
  // still refused.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return text::Failure("the body is no JSON object");
  }
  TBookPut put;
  bool comment = false;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) {
      return text::Failure("\"" + key + "\": not a string");
    }
    if (key == "comment") {
      put.Comment = value.get<std::string>();
      comment = true;
    } else if (key == "number") {
      put.Number = value.get<std::string>();
    } else {
      return text::Failure("unknown key \"" + key + "\"");
    }
  }
  // The flag tells an absent comment from an empty one, which is accepted.
  if (!comment) {
    return text::Failure("\"comment\" is missing");
  }
  return put;
}

}  // namespace kalmir
