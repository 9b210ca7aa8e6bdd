// Which calls a page or the API shows, and finding them in the call log newest first.
//
// A query is read from the request's parameters:
//   before  a record number: only calls of lower records (older pages); none: from the newest;
//           over a collector's lines "<code>:<record>" (line_merge.h)
//   line    over a collector's lines: only the calls of the line of this code
//   limit   calls a page, 1..1000 (100 unless given)
//   mask    the search by mask of the terminal program: 1 to 7 of "-" and digits, "-" any digit
//   q       a search box: "-" among digits only is such a mask; digits alone are a part of a
//           number (or of a name); anything else is a part of a name, whatever its case
//   since, until  YYYY-MM-DD, the days themselves included, by the year rule of the exports;
//                 a call of no calendar date lies in no range
// A bad parameter is refused with its name (400), never read as something else.
//
// Only the records the answer needs are read: the newest page of a log of millions of calls
// is one read of its last records; a search reads blocks backwards from the end until the
// page is full. The calls are the records from kFirstCallRecord on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formats/call_date.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"
#include "text/result.h"
#include "web/http/web_site.h"

namespace kalmir {

inline constexpr int kCallsPerPage = 100;
inline constexpr int kMostCallsPerPage = 1000;

struct TCallQuery {
  std::optional<TCallRecNo> Before;
  std::optional<std::string> BeforeLine;  // the code of before=, over a collector's lines
  std::string Line;                       // line=, over a collector's lines; empty: every line
  int Limit = kCallsPerPage;
  std::string Mask;      // as MatchMask takes it; empty: none
  std::string Digits;    // a part of a number (cp866); empty: none
  std::string NamePart;  // a part of a name, folded (FoldCp866); empty: none
  std::optional<TLocalDate> Since, Until;
  // The text of the search box and the range as given, to show them again.
  std::string QText, SinceText, UntilText, MaskText;

  bool Filtered() const {
    return !Mask.empty() || !Digits.empty() || !NamePart.empty() || Since || Until;
  }
};

// The query of a request's parameters, or the message naming the parameter that is wrong;
// lines: over a collector's lines (before= a cursor, line= taken).
text::TResult<TCallQuery> ParseCallQuery(const TWebRequest& request, bool lines = false);

struct TFoundCall {
  TCallRecNo Record = 0;
  TCallRecord Call;
};

struct TCallPage {
  std::vector<TFoundCall> Calls;  // newest first
  // The before= of the next older page; none when no older call can match.
  std::optional<TCallRecNo> Older;
  TCallRecNo Records = 0;  // records in the log when it was read
};

// Numbers whose name has the query's part of a name, for the search; asked once a query.
using TNamedNumbers = std::unordered_set<std::string>;

// Whether call fits the query (the date range with today's year rule).
bool CallFits(const TCallQuery& query, const TCallRecord& call, TLocalDate today,
              const TNamedNumbers& named);

// The page of the query from log (open); an I/O error number of a read that failed in code.
TCallPage FindCalls(TCallLogFile& log, const TCallQuery& query, TLocalDate today,
                    const TNamedNumbers& named, int& code);

}  // namespace kalmir
