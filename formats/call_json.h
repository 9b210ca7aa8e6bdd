// The one JSON object of a call, the same for the message broker, the on-call program and the
// export, so that a consumer parses one shape:
//
//   {"n":12,"number":"1234567","category":"1","date":"05. 3","time":" 9:05",
//    "datetime":"2025-03-05T09:05","name":"Иван","line":"-"}
//
//   n         the call's number in the log, only in the export
//   number, category, date, time   the stored fields as they are, in UTF-8
//   datetime  local ISO 8601 with the year of call_date.h; null when the date is no calendar
//             day or the time is out of range
//   name      the phone book comment, or null when there is none
//   line      the line label
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/call_date.h"
#include "formats/call_fields.h"
#include "formats/json_writer.h"

namespace kalmir {

void WriteCallJson(TJsonWriter& json, const TCallFields& call, TLocalDate today,
                   std::optional<std::int64_t> n = std::nullopt);

// The object alone, no line end (a message body).
std::string CallJson(const TCallFields& call, TLocalDate today);

// One JSON Lines line: the object and LF.
void AppendCallJsonLine(std::string& out, const TCallFields& call, TLocalDate today,
                        std::optional<std::int64_t> n = std::nullopt);

// A JSON array of calls written piece by piece: Begin, Add for each call, End. The objects
// stand one to a line so that the file is readable and diff-able.
class TCallJsonArray {
 public:
  void Begin(std::string& out);
  void Add(std::string& out, const TCallFields& call, TLocalDate today,
           std::optional<std::int64_t> n = std::nullopt);
  void End(std::string& out);

 private:
  bool Empty = true;
};

}  // namespace kalmir
