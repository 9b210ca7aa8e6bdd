// A streaming reader of CSV as RFC 4180 describes it, record by record over text held in
// memory: a whole file, or one piece of a file read in pieces. A piece that is not the last
// gives only the records that end within it; the one cut off is left (Rest) for the next
// piece to begin with.
//
// Accepted: fields separated by ','; records ended by CRLF, LF or a lone CR, the last one
// with or without a line end; a field in double quotes may hold ',', '"' written as '""', and
// line breaks, which stay in the field as they were written. Spaces are part of a field.
// An empty line is a record of one empty field (the caller decides whether to skip it).
//
// Refused, with the line it is on (the reader is strict so that a broken file is reported,
// not half-read):
//   a quoted field not closed before the end       (the line where its quote opened)
//   anything but ',' or a line end after a closing quote
//   a '"' inside a field that does not start with one
//   more than kMaxCsvFields fields in one record
// After an error Next keeps returning it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace kalmir {

inline constexpr std::size_t kMaxCsvFields = 1000;

enum class TCsvStep { Record, End, Error };

class TCsvReader {
 public:
  // first_line: the line text begins on; last: no text follows it.
  explicit TCsvReader(std::string_view text, int first_line = 1, bool last = true)
      : Text(text), Line(first_line), Last(last) {}

  // The next record into fields: its size becomes the field count, and the strings already
  // there are reused, so reading a file costs no allocation per record once they have grown.
  TCsvStep Next(std::vector<std::string>& fields);

  // The line the last record returned began on.
  int RecordLine() const { return StartLine; }
  // The reason of a TCsvStep::Error.
  const text::TFormatError& Error() const { return Failure; }
  // After End: where the text that no record took begins (a record cut off at the end of a
  // piece), and its line.
  std::size_t Rest() const { return Pos; }
  int RestLine() const { return Line; }

 private:
  TCsvStep Fail(std::string message, int line);
  // End of a piece in the middle of a record: back to its start, for the next piece.
  TCsvStep CutOff(std::size_t start, int line);
  // Moves Pos past a line end at Pos, if there is one, and counts it.
  bool SkipLineEnd();

  std::string_view Text;
  std::size_t Pos = 0;
  int Line = 1;
  bool Last = true;
  int StartLine = 0;
  bool Failed = false;
  text::TFormatError Failure;
};

}  // namespace kalmir
