#include "formats/book_import.h"

#include <vector>

#include "formats/csv_reader.h"
#include "formats/vcard_reader.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsBlank(const std::vector<std::string>& fields) {
  for (const std::string& f : fields)
    if (!TrimSpaces(f).empty()) return false;
  return true;
}

class TEntrySink {
 public:
  TEntrySink(const TBookImportOptions& options, const TAcceptEntry& accept,
             const TRefuseEntry& refuse, TBookReadSummary& summary)
      : Options(options), Accept(accept), Refuse(refuse), Summary(summary) {}

  void Offer(std::string_view number, std::string_view comment, int line) {
    auto phone = BookPhoneFromText(number, Options.Phone);
    if (!phone) return Refused(phone.Error().Message, line);
    int replaced = 0;
    auto text = BookCommentFromText(comment, Options.Comment, &replaced);
    if (!text) return Refused(text.Error().Message, line);
    ++Summary.Accepted;
    Accept(TImportedEntry{std::move(phone).Value(), std::move(text).Value(), line, replaced});
  }

  void Refused(std::string message, int line) {
    ++Summary.Refused;
    Refuse(text::TFormatError{std::move(message), line});
  }

 private:
  const TBookImportOptions& Options;
  const TAcceptEntry& Accept;
  const TRefuseEntry& Refuse;
  TBookReadSummary& Summary;
};

}  // namespace

TBookFileFormat DetectBookFileFormat(std::string_view utf8) {
  return BeginsWithVCard(utf8) ? TBookFileFormat::VCard : TBookFileFormat::Csv;
}

text::TResult<TBookReadSummary> ReadBookText(std::string_view utf8,
                                             const TBookImportOptions& options,
                                             const TAcceptEntry& accept,
                                             const TRefuseEntry& refuse) {
  TBookTextReader reader(options, accept, refuse);
  reader.Feed(utf8);
  return reader.Finish();
}

TBookTextReader::TBookTextReader(const TBookImportOptions& options, TAcceptEntry accept,
                                 TRefuseEntry refuse)
    : Options(options), Accept(std::move(accept)), Refuse(std::move(refuse)) {}

bool TBookTextReader::Feed(std::string_view utf8) {
  if (Broken) return false;
  if (Held.empty()) return Read(utf8, false);
  Held.append(utf8);
  return Read(Held, false);
}

text::TResult<TBookReadSummary> TBookTextReader::Finish() {
  if (!Broken) Read(Held, true);
  if (Broken) return Failure;
  return Summary;
}

bool TBookTextReader::Read(std::string_view text, bool last) {
  if (!Detected) {
    // The form is told by the first line that is not blank, so it waits till that has come.
    const std::size_t begin = text.find_first_not_of("\r\n \t");
    const std::size_t end =
        begin == std::string_view::npos ? begin : text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos && !last) {
      if (Held.data() != text.data()) Held.assign(text);
      return true;
    }
    Detected = true;
    if (begin != std::string_view::npos) First.assign(text.substr(begin, end - begin));
    Summary.Format = DetectBookFileFormat(First);
  }
  std::size_t rest = text.size();
  int restLine = Line;
  const bool read = Summary.Format == TBookFileFormat::VCard
                        ? ReadVCards(text, last, rest, restLine)
                        : ReadCsv(text, last, rest, restLine);
  if (!read) {
    Broken = true;
    Held.clear();
    return false;
  }
  Line = restLine;
  // Only a record or card cut off is held over (text may be Held itself).
  std::string left(text.substr(rest));
  Held.swap(left);
  return true;
}

bool TBookTextReader::ReadCsv(std::string_view text, bool last, std::size_t& rest, int& rest_line) {
  TEntrySink sink(Options, Accept, Refuse, Summary);
  TCsvReader reader(text, Line, last);
  for (;;) {
    const TCsvStep step = reader.Next(Fields);
    if (step == TCsvStep::End) break;
    if (step == TCsvStep::Error) {
      Failure = reader.Error();
      return false;
    }
    if (IsBlank(Fields)) continue;
    const int line = reader.RecordLine();
    if (FirstRecord) {
      FirstRecord = false;
      int number = -1, comment = -1, name = -1;
      for (std::size_t k = 0; k < Fields.size(); ++k) {
        const std::string f = LowerAscii(TrimSpaces(Fields[k]));
        const int at = static_cast<int>(k);
        if ((f == "number" || f == "phone" || f == "tel") && number < 0) number = at;
        if (f == "comment" && comment < 0) comment = at;
        if (f == "name" && name < 0) name = at;
      }
      // A record that holds a number is an entry, whatever its comment says.
      bool holds_number = false;
      for (const std::string& f : Fields)
        if (BookPhoneFromText(f, TPhoneImportOptions{}).Ok()) holds_number = true;
      if (number >= 0 && !holds_number) {
        Header = true;
        NumberColumn = number;
        CommentColumn = comment >= 0 ? comment : name;
        continue;
      }
    }
    if (!Header && Fields.size() > 2) {
      sink.Refused(std::to_string(Fields.size()) +
                       " fields; a phone book line is number,comment (quote a comment that "
                       "holds a comma)",
                   line);
      continue;
    }
    if (static_cast<std::size_t>(NumberColumn) >= Fields.size()) {
      sink.Refused("the line has no field in the number column", line);
      continue;
    }
    const std::string_view comment =
        CommentColumn >= 0 && static_cast<std::size_t>(CommentColumn) < Fields.size()
            ? std::string_view(Fields[CommentColumn])
            : std::string_view();
    sink.Offer(Fields[NumberColumn], comment, line);
  }
  rest = reader.Rest();
  rest_line = reader.RestLine();
  return true;
}

bool TBookTextReader::ReadVCards(std::string_view text, bool last, std::size_t& rest,
                                 int& rest_line) {
  TEntrySink sink(Options, Accept, Refuse, Summary);
  TVCardReader reader(text, Line, last);
  TVCard card;
  for (;;) {
    const TVCardStep step = reader.Next(card);
    if (step == TVCardStep::End) break;
    if (step == TVCardStep::Error) {
      Failure = reader.Error();
      return false;
    }
    if (card.Phones.empty()) {
      sink.Refused("the card " + text::QuoteForMessage(card.Name) + " has no TEL", card.Line);
      continue;
    }
    for (const TVCardPhone& phone : card.Phones) sink.Offer(phone.Number, card.Name, phone.Line);
  }
  rest = reader.Rest();
  rest_line = reader.RestLine();
  return true;
}

}  // namespace kalmir
