#include "formats/book_import.h"

#include <vector>

#include "formats/csv_reader.h"
#include "formats/utf8.h"
#include "formats/vcard_reader.h"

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
    auto text = BookCommentFromText(comment, Options.Comment);
    if (!text) return Refused(text.Error().Message, line);
    ++Summary.Accepted;
    Accept(TImportedEntry{std::move(phone).Value(), std::move(text).Value(), line});
  }

  void Refused(std::string message, int line) {
    ++Summary.Refused;
    Refuse(TFormatError{std::move(message), line});
  }

 private:
  const TBookImportOptions& Options;
  const TAcceptEntry& Accept;
  const TRefuseEntry& Refuse;
  TBookReadSummary& Summary;
};

TResult<TBookReadSummary> ReadCsv(std::string_view utf8, TEntrySink& sink,
                                  TBookReadSummary& summary) {
  TCsvReader reader(utf8);
  std::vector<std::string> fields;
  bool first = true;
  int number_column = 0, comment_column = 1;
  bool header = false;
  for (;;) {
    const TCsvStep step = reader.Next(fields);
    if (step == TCsvStep::End) break;
    if (step == TCsvStep::Error) return reader.Error();
    if (IsBlank(fields)) continue;
    const int line = reader.RecordLine();
    if (first) {
      first = false;
      int number = -1, comment = -1, name = -1;
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string f = LowerAscii(TrimSpaces(fields[k]));
        const int at = static_cast<int>(k);
        if ((f == "number" || f == "phone" || f == "tel") && number < 0) number = at;
        if (f == "comment" && comment < 0) comment = at;
        if (f == "name" && name < 0) name = at;
      }
      // A record that holds a number is an entry, whatever its comment says.
      bool holds_number = false;
      for (const std::string& f : fields)
        if (BookPhoneFromText(f, TPhoneImportOptions{}).Ok()) holds_number = true;
      if (number >= 0 && !holds_number) {
        header = true;
        number_column = number;
        comment_column = comment >= 0 ? comment : name;
        continue;
      }
    }
    if (!header && fields.size() > 2) {
      sink.Refused(std::to_string(fields.size()) +
                       " fields; a phone book line is number,comment (quote a comment that "
                       "holds a comma)",
                   line);
      continue;
    }
    if (static_cast<std::size_t>(number_column) >= fields.size()) {
      sink.Refused("the line has no field in the number column", line);
      continue;
    }
    const std::string_view comment =
        comment_column >= 0 && static_cast<std::size_t>(comment_column) < fields.size()
            ? std::string_view(fields[comment_column])
            : std::string_view();
    sink.Offer(fields[number_column], comment, line);
  }
  return summary;
}

TResult<TBookReadSummary> ReadVCards(std::string_view utf8, TEntrySink& sink,
                                     TBookReadSummary& summary) {
  TVCardReader reader(utf8);
  TVCard card;
  for (;;) {
    const TVCardStep step = reader.Next(card);
    if (step == TVCardStep::End) break;
    if (step == TVCardStep::Error) return reader.Error();
    if (card.Phones.empty()) {
      sink.Refused("the card " + QuoteForMessage(card.Name) + " has no TEL", card.Line);
      continue;
    }
    for (const TVCardPhone& phone : card.Phones) sink.Offer(phone.Number, card.Name, phone.Line);
  }
  return summary;
}

}  // namespace

TBookFileFormat DetectBookFileFormat(std::string_view utf8) {
  return BeginsWithVCard(utf8) ? TBookFileFormat::VCard : TBookFileFormat::Csv;
}

TResult<TBookReadSummary> ReadBookText(std::string_view utf8, const TBookImportOptions& options,
                                       const TAcceptEntry& accept, const TRefuseEntry& refuse) {
  TBookReadSummary summary;
  summary.Format = DetectBookFileFormat(utf8);
  TEntrySink sink(options, accept, refuse, summary);
  return summary.Format == TBookFileFormat::VCard ? ReadVCards(utf8, sink, summary)
                                                  : ReadCsv(utf8, sink, summary);
}

}  // namespace kalmir
