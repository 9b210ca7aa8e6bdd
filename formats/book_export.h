// The phone book written for other programs, entry by entry:
//
//   Csv    header number,comment, then one record per entry (RFC 4180, UTF-8)
//   VCard  one vCard 4.0 per entry, FN the comment and TEL the number (vcard_writer.h)
//
// Entries are given as stored (cp866) and go out as book_form.h shows them: the number
// without its padding, a blank comment empty. Which entries to leave out (the book's two
// leading ones) is the caller's choice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalmir {

enum class TBookExportFormat { Csv, VCard };

// "csv", "vcard".
std::optional<TBookExportFormat> BookExportFormatNamed(std::string_view name);

class TBookExporter {
 public:
  explicit TBookExporter(TBookExportFormat format) : Format(format) {}

  void Begin(std::string& out);
  void Add(std::string& out, std::string_view phone, std::string_view comment);

 private:
  TBookExportFormat Format;
  std::string Name, Number;  // UTF-8 scratch, reused
};

}  // namespace kalmir
