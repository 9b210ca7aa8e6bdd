// The line logs of a collector's folder (DIR/lines/<code>/KALMIR.OPS, collect/collect_store.h)
// and the one order in which every reader merges them: by the call's date and time, the year
// inferred as for the NCID feed (formats/call_date.h); calls of one minute line after line (the
// lines in code order) and in file order within a line; calls whose date is no calendar day
// after every dated one, in that same line-then-file order. The export of all lines writes
// that order, the web page's list of all lines shows it newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "formats/call_date.h"
#include "models/calllog/call_record.h"

namespace kalmir {

struct TLineFolder {
  std::string Folder;  // DIR/lines/<code>
  std::string Code;    // text::LabelCode of the label
  std::string Label;   // UTF-8
};

// The folders under DIR/lines whose names are label codes (no link, no other name), in code
// order.
std::vector<TLineFolder> LineFolders(const std::string& folder);

// A merge holds every call at once: a bound, so a log someone made enormous (a sparse file)
// is refused instead of taking the machine's memory. Decades of many lines stay far below it.
inline constexpr std::size_t kMaxMergedCalls = 10'000'000;

// Minutes since year 0 of the call's inferred date and time; INT64_MAX when the date is no
// calendar day.
std::int64_t MergeKey(const TCallRecord& rec, const TLocalDate& today);

struct TMergedCall {
  std::int64_t Key;  // MergeKey
  std::size_t Line;  // the index of its line in LineFolders' order
  std::int64_t N;    // the call's number in its line's log (its record number less one)
  TCallRecord Record;
};

// The merge's order: whether a comes before b.
inline bool MergedBefore(const TMergedCall& a, const TMergedCall& b) {
  return std::tie(a.Key, a.Line, a.N) < std::tie(b.Key, b.Line, b.N);
}

// Puts calls (gathered in any order) into the merge's order.
void SortMergedCalls(std::vector<TMergedCall>& calls);

}  // namespace kalmir
