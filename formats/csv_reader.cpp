#include "formats/csv_reader.h"

namespace kalmir {

namespace {

// The number of line ends in a piece of text (CRLF, LF and a lone CR each count once).
int CountLineEnds(std::string_view s, bool next_is_lf) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      ++n;
    } else if (s[i] == '\r') {
      const bool lf_follows = i + 1 < s.size() ? s[i + 1] == '\n' : next_is_lf;
      if (!lf_follows) ++n;
    }
  }
  return n;
}

}  // namespace

TCsvStep TCsvReader::Fail(std::string message, int line) {
  Failed = true;
  Failure = text::TFormatError{std::move(message), line};
  return TCsvStep::Error;
}

TCsvStep TCsvReader::CutOff(std::size_t start, int line) {
  Pos = start;
  Line = line;
  return TCsvStep::End;
}

bool TCsvReader::SkipLineEnd() {
  if (Pos >= Text.size()) return false;
  if (Text[Pos] == '\r') {
    ++Pos;
    if (Pos < Text.size() && Text[Pos] == '\n') ++Pos;
  } else if (Text[Pos] == '\n') {
    ++Pos;
  } else {
    return false;
  }
  ++Line;
  return true;
}

TCsvStep TCsvReader::Next(std::vector<std::string>& fields) {
  if (Failed) return TCsvStep::Error;
  if (Pos >= Text.size()) return TCsvStep::End;
  StartLine = Line;
  const std::size_t start = Pos;
  std::size_t count = 0;
  for (;;) {
    if (count == kMaxCsvFields)
      return Fail("more than " + std::to_string(kMaxCsvFields) + " fields in one record", Line);
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    if (Pos < Text.size() && Text[Pos] == '"') {
      const int opened = Line;
      ++Pos;
      for (;;) {
        const std::size_t quote = Text.find('"', Pos);
        // A quote as the piece's last byte may be the first of a doubled one.
        if (!Last && (quote == std::string_view::npos || quote + 1 == Text.size()))
          return CutOff(start, StartLine);
        if (quote == std::string_view::npos)
          return Fail("a quoted field is not closed (its quote opens on this line)", opened);
        const std::string_view piece = Text.substr(Pos, quote - Pos);
        field.append(piece);
        Line += CountLineEnds(piece, false);
        Pos = quote + 1;
        if (Pos < Text.size() && Text[Pos] == '"') {
          field += '"';
          ++Pos;
          continue;
        }
        break;
      }
      if (Pos < Text.size() && Text[Pos] != ',' && Text[Pos] != '\r' && Text[Pos] != '\n')
        return Fail("text after the closing quote of a field", Line);
    } else {
      const std::size_t end = Text.find_first_of(",\r\n\"", Pos);
      if (!Last && end == std::string_view::npos) return CutOff(start, StartLine);
      const std::size_t stop = end == std::string_view::npos ? Text.size() : end;
      if (stop < Text.size() && Text[stop] == '"')
        return Fail(
            "a '\"' inside a field that does not begin with one (such a field is written "
            "in quotes, with the '\"' doubled)",
            Line);
      field.append(Text.substr(Pos, stop - Pos));
      Pos = stop;
    }
    if (Pos < Text.size() && Text[Pos] == ',') {
      ++Pos;
      continue;
    }
    // A lone CR at the end of a piece may be the first half of a CRLF.
    if (!Last && (Pos >= Text.size() || (Text[Pos] == '\r' && Pos + 1 == Text.size())))
      return CutOff(start, StartLine);
    SkipLineEnd();
    break;
  }
  fields.resize(count);
  return TCsvStep::Record;
}

}  // namespace kalmir
