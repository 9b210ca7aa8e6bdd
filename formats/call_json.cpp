#include "formats/call_json.h"

namespace kalmir {

void WriteCallJson(TJsonWriter& json, const TCallFields& call, TLocalDate today,
                   std::optional<std::int64_t> n) {
  json.BeginObject();
  if (n) json.Field("n", *n);
  json.Key("number");
  json.StringCp866(call.Number);
  json.Key("category");
  json.StringCp866(call.Category);
  json.Key("date");
  json.StringCp866(call.Date);
  json.Key("time");
  json.StringCp866(call.Time);
  json.Key("datetime");
  char iso[24];
  if (const std::size_t n = FormatIsoDateTime(iso, call.Date, call.Time, today))
    json.String(std::string_view(iso, n));
  else
    json.Null();
  json.Key("name");
  if (const auto name = NameOf(call))
    json.StringCp866(*name);
  else
    json.Null();
  json.Key("line");
  json.String(call.Line);
  json.EndObject();
}

std::string CallJson(const TCallFields& call, TLocalDate today) {
  std::string out;
  TJsonWriter json(out);
  WriteCallJson(json, call, today);
  return out;
}

void AppendCallJsonLine(std::string& out, const TCallFields& call, TLocalDate today,
                        std::optional<std::int64_t> n) {
  TJsonWriter json(out);
  WriteCallJson(json, call, today, n);
  out += '\n';
}

void TCallJsonArray::Begin(std::string& out) {
  out += '[';
  Empty = true;
}

void TCallJsonArray::Add(std::string& out, const TCallFields& call, TLocalDate today,
                         std::optional<std::int64_t> n) {
  out += Empty ? "\n" : ",\n";
  Empty = false;
  TJsonWriter json(out);
  WriteCallJson(json, call, today, n);
}

void TCallJsonArray::End(std::string& out) { out += Empty ? "]\n" : "\n]\n"; }

}  // namespace kalmir
