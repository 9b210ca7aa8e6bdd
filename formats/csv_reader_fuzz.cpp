// Any bytes as a CSV import: through the import gate, record by record, and into phone book
// entries. Nothing may crash or read out of bounds; records must come in line order; and
// every record read, written again and read back, must be the same record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/book_import.h"
#include "formats/csv_reader.h"
#include "formats/csv_writer.h"
#include "formats/import_text.h"
#include "formats/testing_fuzz_import.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalmir;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::vector<std::vector<std::string>> records;
  {
    TCsvReader reader(bytes);
    std::vector<std::string> fields;
    int last_line = 0;
    while (reader.Next(fields) == TCsvStep::Record) {
      if (fields.empty() || fields.size() > kMaxCsvFields) std::abort();
      if (reader.RecordLine() <= last_line) std::abort();
      last_line = reader.RecordLine();
      records.push_back(fields);
    }
  }
  if (text::IsValidUtf8(bytes)) {
    std::string text;
    for (const auto& r : records) {
      for (std::size_t k = 0; k < r.size(); ++k) AppendCsvField(text, r[k], k == 0);
      EndCsvRecord(text);
    }
    TCsvReader again(text);
    std::vector<std::string> fields;
    for (const auto& r : records) {
      if (again.Next(fields) != TCsvStep::Record || fields != r) std::abort();
    }
    if (again.Next(fields) != TCsvStep::End) std::abort();
  }

  auto text = ImportText(std::string(bytes));
  if (!text) return 0;
  if (!text::IsValidUtf8(text.Value())) std::abort();
  TBookImportOptions options;
  options.Phone.KeepLast7 = size % 2 == 0;
  options.Comment.Truncate = size % 3 == 0;
  testing::ReadBookTextChecked(text.Value(), options);
  return 0;
}
