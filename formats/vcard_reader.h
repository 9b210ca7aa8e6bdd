// A streaming reader of vCard 2.1, 3.0 and 4.0 (RFC 2426, RFC 6350) as phones and address
// books export them, card by card, taking what a phone book needs: a name and the numbers.
// The text is a whole file or one piece of a file read in pieces; a piece that is not the last
// gives only the cards that end within it (and whose last line no next piece can continue),
// the rest left (Rest) for the next piece to begin with.
//
// Lines end with CRLF, LF or a lone CR. A line that begins with a space or a tab continues
// the one before (the space or tab is dropped). A content line is
//   [group "."] name *(";" parameter) ":" value
// with names and parameter names in any case; "item1.TEL" is a TEL. Parameters are
// NAME=value[,value], values in double quotes may hold ':', ';' and ','; the bare parameters
// of vCard 2.1 ("TEL;CELL;QUOTED-PRINTABLE:...") are taken as values without a name.
//
// Values: ENCODING=QUOTED-PRINTABLE (2.1, and 3.0 exports of some phones) is decoded, with its
// soft line breaks (a physical line ending in '=' goes on in the next line), and then
// converted from its CHARSET= (UTF-8 when none). Text is unescaped: \\ \, \; \: and \n or \N;
// a backslash before anything else stays as it is. Base64 values (photos) are skipped,
// together with the unindented data lines some 2.1 exporters write after them.
//
// The card's name is its first non-empty FN; else N (family;given;additional;prefix;suffix)
// as "prefix given additional family suffix"; else the first part of ORG; else empty. Every
// TEL gives a number: a tel: URI (VALUE=uri, or a value that begins "tel:") without the
// scheme and its ";..." parameters, otherwise the unescaped text, spaces around it trimmed.
// A card nested in another (AGENT in 2.1) is skipped.
//
// Refused, with the line (after an error Next keeps returning it):
//   text outside BEGIN:VCARD ... END:VCARD (blank lines are allowed anywhere)
//   a content line without ':' or with a malformed name or parameter
//   a card that has no END:VCARD              (the line of its BEGIN:VCARD)
//   a quoted-printable value that is not text in its charset
//   more than kMaxVCardPhones numbers in one card
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace kalmir {

inline constexpr std::size_t kMaxVCardPhones = 1000;

struct TVCardPhone {
  std::string Number;  // UTF-8, as written (separators and all)
  int Line = 0;        // the line of its TEL
};

struct TVCard {
  std::string Name;  // UTF-8, may be empty
  std::vector<TVCardPhone> Phones;
  int Line = 0;  // the line of its BEGIN:VCARD
};

// True when the first line that is not blank is BEGIN:VCARD (any case).
bool BeginsWithVCard(std::string_view text);

enum class TVCardStep { Card, End, Error };

class TVCardReader {
 public:
  // utf8: text that has passed ImportText; first_line: the line it begins on; last: no text
  // follows it.
  explicit TVCardReader(std::string_view utf8, int first_line = 1, bool last = true)
      : Text(utf8), Line(first_line), Last(last) {}

  // The next card into card (its strings and vector are reused).
  TVCardStep Next(TVCard& card);
  const text::TFormatError& Error() const { return Failure; }
  // After End: where the text that no card took begins, and its line.
  std::size_t Rest() const { return Pos; }
  int RestLine() const { return Line; }

 private:
  struct TParameter {
    std::string_view Name;  // empty for a bare 2.1 parameter
    std::string_view Value;
  };
  struct TContentLine {
    std::string_view Name;  // without its group
    std::vector<TParameter> Parameters;
    std::string_view Value;
  };

  bool NextPhysicalLine(std::string_view& line);
  bool NextContentLine();
  bool Parse(TContentLine& cl);
  // The value of a text property after its encoding and charset, or false (Failure set).
  bool DecodeValue(const TContentLine& cl, std::string& out);
  TVCardStep Fail(std::string message, int line);

  std::string_view Text;
  std::size_t Pos = 0;
  int Line = 1;  // of the next physical line
  bool Last = true;
  bool CutOff = false;   // the content line last read reached the end of a piece
  int PhysicalLine = 0;  // of the physical line last read
  std::string Logical;   // the content line last read, unfolded
  int LogicalLine = 0;   // the line it begins on
  TContentLine Current;
  std::string Scratch, Decoded, Fn, N, Org;
  bool Failed = false;
  text::TFormatError Failure;
};

}  // namespace kalmir
