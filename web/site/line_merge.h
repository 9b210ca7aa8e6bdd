// The calls of every line of a collector's folder in the merge's one order (exchange/
// line_logs.h), as the site's lines mode shows them newest first, and the pages of them.
//
// The merge is held in memory and changed only when a line's log has another record count:
// the calls appended since are read and merged into it (a log the collector appends to only
// grows); it is made again from every log when a line came or went, a log is shorter, or the
// day changed (the year rule). A page view of a big folder costs one count of each log, and a
// merge only after new calls. It is bounded by kMaxMergedCalls.
//
// A page's cursor names the oldest call it showed as "<code>:<record>" (before=); the next
// page is the calls after it in the merge's order, so it stays the same page while new calls
// come, wherever in the order they fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/line_logs.h"
#include "web/site/call_query.h"
#include "web/site/site_host.h"

namespace kalmir {

struct TLinesMerge {
  std::vector<TSiteLine> Lines;    // in code order; TMergedCall::Line indexes it
  std::vector<TCallRecNo> Counts;  // each log's record count as it was read
  TLocalDate Today{};
  std::vector<TMergedCall> Calls;  // the merge's order: the newest last
  std::uint64_t Generation = 0;    // a new one each time it is made again

  std::optional<std::size_t> LineOf(std::string_view code) const;
};

class TLinesMergeCache {
 public:
  // The merge of lines now, made again if anything changed; nullptr with a failed read's I/O
  // error number in code, or kIoOk and nullptr when the calls pass kMaxMergedCalls.
  const TLinesMerge* Current(std::vector<TSiteLine> lines, TLocalDate today, int& code);
  std::uint64_t Builds() const { return Builds_; }

 private:
  // Merges the records of each log from its former count up to counts (then what was read).
  int Append(std::vector<TCallRecNo>& counts);

  TLinesMerge Merge_;
  bool Valid_ = false;
  std::uint64_t Builds_ = 0;
};

struct TLinesPage {
  std::vector<std::size_t> Calls;    // indexes into TLinesMerge::Calls, newest first
  std::optional<std::string> Older;  // the before= of the next older page
};

// The cursor "<code>:<record>" of a merged call.
std::string LineCursor(const TLinesMerge& merge, const TMergedCall& call);

// The position in merge.Calls after which (older) the page of before starts: the end without
// a cursor; nothing for a cursor that names no call of the merge.
std::optional<std::size_t> CursorEnd(const TLinesMerge& merge, const TCallQuery& query);

// The page of query: its calls from end downwards that fit it and, if line is set, are that
// line's.
TLinesPage FindLineCalls(const TLinesMerge& merge, const TCallQuery& query, std::size_t end,
                         std::optional<std::size_t> line, const TNamedNumbers& named);

}  // namespace kalmir
