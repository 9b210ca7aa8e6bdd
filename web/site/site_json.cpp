#include "web/site/site_json.h"

#include <nlohmann/json.hpp>

#include "formats/call_fields.h"
#include "formats/call_json.h"
#include "formats/json_writer.h"

namespace kalmir {

std::string SiteCallJson(const TCallRecord& call, TCallRecNo record, std::string_view name,
                         std::string_view line, TLocalDate today, std::optional<bool> late) {
  TCallFields fields;
  fields.Number = call.Number.View();
  fields.Category = call.Category.View();
  fields.Date = call.Date.View();
  fields.Time = call.Time.View();
  if (!name.empty()) fields.Comment = name;
  fields.Line = line;
  std::string out;
  TJsonWriter json(out);
  WriteCallJson(json, fields, today, std::int64_t{record} - 1);
  // The export's object, closed; the page's keys go in before its brace.
  out.pop_back();
  out += ",\"record\":" + std::to_string(record);
  if (late) out += *late ? ",\"late\":true" : ",\"late\":false";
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

std::optional<TBookPut> ParseBookPut(std::string_view body, std::string& error) {
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "the body is no JSON object";
    return std::nullopt;
  }
  TBookPut put;
  bool comment = false;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) {
      error = "\"" + key + "\": not a string";
      return std::nullopt;
    }
    if (key == "comment") {
      put.Comment = value.get<std::string>();
      comment = true;
    } else if (key == "number") {
      put.Number = value.get<std::string>();
    } else {
      error = "unknown key \"" + key + "\"";
      return std::nullopt;
    }
  }
  if (!comment) {
    error = "\"comment\" is missing";
    return std::nullopt;
  }
  return put;
}

}  // namespace kalmir
