#include "formats/call_export.h"

#include <charconv>

#include "formats/csv_writer.h"
#include "formats/ncid_line.h"

namespace kalmir {

std::optional<TCallExportFormat> CallExportFormatNamed(std::string_view name) {
  if (name == "csv") return TCallExportFormat::Csv;
  if (name == "json") return TCallExportFormat::Json;
  if (name == "jsonl") return TCallExportFormat::JsonLines;
  if (name == "ncid") return TCallExportFormat::Ncid;
  return std::nullopt;
}

void TCallExporter::Begin(std::string& out) {
  if (Format == TCallExportFormat::Csv)
    AppendCsvRecord(out, {"n", "number", "category", "date", "time", "name", "datetime"});
  else if (Format == TCallExportFormat::Json)
    Array.Begin(out);
}

void TCallExporter::Add(std::string& out, std::int64_t n, const TCallFields& call) {
  switch (Format) {
    case TCallExportFormat::Csv: {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, n);
      AppendCsvField(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), true);
      AppendCsvFieldCp866(out, call.Number);
      AppendCsvFieldCp866(out, call.Category);
      AppendCsvFieldCp866(out, call.Date);
      AppendCsvFieldCp866(out, call.Time);
      const auto name = NameOf(call);
      AppendCsvFieldCp866(out, name ? *name : std::string_view());
      char iso[24];
      const std::size_t isoSize = FormatIsoDateTime(iso, call.Date, call.Time, Today);
      AppendCsvField(out, std::string_view(iso, isoSize));
      EndCsvRecord(out);
      break;
    }
    case TCallExportFormat::Json:
      Array.Add(out, call, Today, n);
      break;
    case TCallExportFormat::JsonLines:
      AppendCallJsonLine(out, call, Today, n);
      break;
    case TCallExportFormat::Ncid:
      AppendNcidLine(out, TNcidLineKind::Call, call, Today);
      break;
  }
}

void TCallExporter::End(std::string& out) {
  if (Format == TCallExportFormat::Json) Array.End(out);
}

}  // namespace kalmir
