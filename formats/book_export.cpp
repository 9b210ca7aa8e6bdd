#include "formats/book_export.h"

#include "formats/book_form.h"
#include "formats/csv_writer.h"
#include "formats/vcard_writer.h"
#include "text/cp866.h"
#include "text/utf8.h"

namespace kalmir {

std::optional<TBookExportFormat> BookExportFormatNamed(std::string_view name) {
  if (name == "csv") return TBookExportFormat::Csv;
  if (name == "vcard") return TBookExportFormat::VCard;
  return std::nullopt;
}

void TBookExporter::Begin(std::string& out) {
  if (Format == TBookExportFormat::Csv) AppendCsvRecord(out, {"number", "comment"});
}

void TBookExporter::Add(std::string& out, std::string_view phone, std::string_view comment) {
  if (Format == TBookExportFormat::Csv) {
    AppendCsvFieldCp866(out, ExportedPhone(phone), true);
    AppendCsvFieldCp866(out, ExportedComment(comment));
    EndCsvRecord(out);
    return;
  }
  Name.clear();
  Number.clear();
  text::AppendUtf8FromCp866(Name, ExportedComment(comment));
  text::AppendUtf8FromCp866(Number, ExportedPhone(phone));
  AppendVCard(out, Name, Number);
}

}  // namespace kalmir
