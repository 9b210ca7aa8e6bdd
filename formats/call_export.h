// The call log written for other programs, call by call, in one of four forms:
//
//   Csv        header n,number,category,date,time,name,datetime; name empty when the number
//              has no comment; datetime as the JSON's (call_date.h FormatIsoDateTime), empty
//              when there is none, so that a spreadsheet sorts by it; RFC 4180 (csv_writer.h)
//   Json       one array, an object per call (call_json.h) with its "n"
//   JsonLines  one object per line
//   Ncid       CID: lines of the NCID call log form (ncid_line.h)
//
// n is the call's number in the log as the program shows it. The exporter writes into the
// caller's string; the caller writes the string out and clears it whenever it has grown (a
// few hundred kilobytes), so memory stays flat however long the log is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/call_date.h"
#include "formats/call_fields.h"
#include "formats/call_json.h"

namespace kalmir {

enum class TCallExportFormat { Csv, Json, JsonLines, Ncid };

// "csv", "json", "jsonl", "ncid".
std::optional<TCallExportFormat> CallExportFormatNamed(std::string_view name);

class TCallExporter {
 public:
  TCallExporter(TCallExportFormat format, TLocalDate today) : Format(format), Today(today) {}

  void Begin(std::string& out);
  void Add(std::string& out, std::int64_t n, const TCallFields& call);
  void End(std::string& out);

 private:
  TCallExportFormat Format;
  TLocalDate Today;
  TCallJsonArray Array;
};

}  // namespace kalmir
