// Phone book entries read from a CSV or vCard text, in the book's form, one at a time.
//
// The form is vCard when the first line that is not blank is BEGIN:VCARD, CSV otherwise.
//
// CSV: the first record that is not blank is a header when one of its fields (trimmed, any
// case) is "number", "phone" or "tel" and none is a phone number; that column holds the numbers and
// a "comment" column, else a "name" column, the comments (so the call export's n,number,...,name
// reads too); other columns are ignored. Without a header a record is number[,comment]. Blank
// records are skipped.
//
// vCard: every TEL of a card gives an entry with the card's name as its comment.
//
// Each entry is offered to accept in the book's form (book_form.h), or to refuse with the
// line and the reason (a number that is too long, a comment cp866 cannot hold, a record of
// the wrong shape, a card without TEL). A broken file (an unclosed quote, a card without its
// end) stops the reading with an error; entries accepted before it should then be thrown
// away, not written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/book_form.h"
#include "text/result.h"

namespace kalmir {

enum class TBookFileFormat { Csv, VCard };

TBookFileFormat DetectBookFileFormat(std::string_view utf8);

struct TBookImportOptions {
  TPhoneImportOptions Phone;
  TCommentImportOptions Comment;
};

struct TImportedEntry {
  std::string Phone;    // 7 cp866 characters
  std::string Comment;  // 1 to 39 cp866 characters
  int Line = 0;
  int Replaced = 0;  // characters of the comment that became "?" (ReplaceUnknown)
};

struct TBookReadSummary {
  TBookFileFormat Format = TBookFileFormat::Csv;
  int Accepted = 0;
  int Refused = 0;
};

using TAcceptEntry = std::function<void(TImportedEntry&&)>;
using TRefuseEntry = std::function<void(const text::TFormatError&)>;

// utf8: text that has passed ImportText.
text::TResult<TBookReadSummary> ReadBookText(std::string_view utf8,
                                             const TBookImportOptions& options,
                                             const TAcceptEntry& accept,
                                             const TRefuseEntry& refuse);

// The same reading of a text that comes in pieces (a long file read a piece at a time), so
// that only the record or card cut off at the end of a piece is held over: the entries and
// refusals come out as from ReadBookText over the pieces joined, in the same order.
class TBookTextReader {
 public:
  TBookTextReader(const TBookImportOptions& options, TAcceptEntry accept, TRefuseEntry refuse);

  // The next piece, cut anywhere; false once the text is broken (Finish then says why).
  bool Feed(std::string_view utf8);
  // After the last piece: how the whole text read, as ReadBookText says it.
  text::TResult<TBookReadSummary> Finish();

  // What the first line that is not blank holds, once it has come whole (empty till then).
  const std::string& FirstLine() const { return First; }

 private:
  bool Read(std::string_view text, bool last);
  bool ReadCsv(std::string_view text, bool last, std::size_t& rest, int& rest_line);
  bool ReadVCards(std::string_view text, bool last, std::size_t& rest, int& rest_line);

  TBookImportOptions Options;
  TAcceptEntry Accept;
  TRefuseEntry Refuse;
  TBookReadSummary Summary;
  std::string Held;  // the start of a record or card that the last piece cut off
  int Line = 1;      // the line Held begins on
  bool Detected = false;
  std::string First;
  // The CSV header, decided by the first record that is not blank.
  bool FirstRecord = true, Header = false;
  int NumberColumn = 0, CommentColumn = 1;
  std::vector<std::string> Fields;
  bool Broken = false;
  text::TFormatError Failure;
};

}  // namespace kalmir
