/*
 * Reads the call logs of a set of lines into one sorted vector in memory and cuts pages out of it.
 * Current compares the record count of each log with the counts behind the merge it holds, then
 * hands that merge back, lets Append read the new records into it, or reads the logs afresh.
 * CursorEnd turns a cursor into a position in the merge, FindLineCalls walks down from there, and
 * LineCursor writes the cursor for the page after. Lines must stay sorted by code, since LineOf
 * does a binary search and a merged call names its line by index.
 */
#include "web/site/line_merge.h"

#include <algorithm>
#include <span>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_log_pass.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

// Pairs are compared by position, so both lists must be in code order. A changed label or path
// counts as a difference too, and the merge is then made again.
bool SameLines(const std::vector<TSiteLine>& a, const std::vector<TSiteLine>& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(), [](const TSiteLine& x, const TSiteLine& y) {
        return x.Code == y.Code && x.Label == y.Label && x.CallLogPath == y.CallLogPath;
      });
}

// Append's answer when the calls would pass kMaxMergedCalls: no I/O error number.
constexpr int kTooMany = -1;

bool SameDay(const TLocalDate& a, const TLocalDate& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

}  // namespace

std::optional<std::size_t> TLinesMerge::LineOf(std::string_view code) const {
  const auto at =
      std::lower_bound(Lines.begin(), Lines.end(), code,
                       [](const TSiteLine& l, std::string_view c) { return l.Code < c; });
  if (at == Lines.end() || at->Code != code) return std::nullopt;
  return static_cast<std::size_t>(at - Lines.begin());
}

// The pointer leads to the cache's own merge: a later call may change it in place or, when a
// rebuild fails, leave it without calls.
const TLinesMerge* TLinesMergeCache::Current(std::vector<TSiteLine> lines, TLocalDate today,
                                             int& code) {
  code = platform::kIoOk;
  std::sort(lines.begin(), lines.end(),
            [](const TSiteLine& a, const TSiteLine& b) { return a.Code < b.Code; });
  std::vector<TCallRecNo> counts(lines.size(), 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TCallLogFile log;
    code = log.OpenReadOnly(lines[i].CallLogPath);
    if (code == platform::kIoFileNotFound) continue;  // a line being made: no calls yet
    if (code != platform::kIoOk) return nullptr;
    counts[i] = log.RecordCount();
  }
  code = platform::kIoOk;
  const bool same = Valid_ && SameLines(lines, Merge_.Lines) && SameDay(today, Merge_.Today);
  if (same && counts == Merge_.Counts) return &Merge_;
  // Equal lines mean equal lengths, so the second range needs no end. One shorter log rules Append
  // out: counts of 4 and 6 that are now 5 and 5 go to the rebuild.
  if (same && std::equal(counts.begin(), counts.end(), Merge_.Counts.begin(),
                         [](TCallRecNo now, TCallRecNo then) { return now >= then; })) {
    if ((code = Append(counts)) == platform::kIoOk) return &Merge_;
    // After an I/O error the held merge is still whole, and the next call tries the same records
    // again.
    if (code != kTooMany) return nullptr;
  }

  // Cleared before anything is taken apart, so a return halfway makes the next call start afresh.
  Valid_ = false;
  const std::size_t before = Merge_.Calls.size();
  // The former merge goes first: two at once would double what a big folder holds.
  std::vector<TMergedCall>().swap(Merge_.Calls);
  std::vector<TMergedCall> calls;
  calls.reserve(std::min(before + 1024, kMaxMergedCalls));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (counts[i] <= kFirstCallRecord) continue;
    TCallLogPass pass;
    if ((code = pass.Open(lines[i].CallLogPath)) != platform::kIoOk) return nullptr;
    std::span<const TCallRecord> block;
    std::int64_t first = 0;
    std::int64_t read = 0;
    while ((code = pass.Next(block, first)) == platform::kIoOk && !block.empty()) {
      if (calls.size() + block.size() > kMaxMergedCalls) return nullptr;
      for (std::size_t k = 0; k < block.size(); ++k)
        calls.push_back(
            {MergeKey(block[k], today), i, first + static_cast<std::int64_t>(k), block[k]});
      read = first + static_cast<std::int64_t>(block.size()) - 1;  // the first call is 1
    }
    if (code != platform::kIoOk) return nullptr;
    // What was read is what the merge holds: a log that grew meanwhile is read again next time.
    counts[i] = read > 0 ? static_cast<TCallRecNo>(read + kFirstCallRecord)
                         : std::min<TCallRecNo>(counts[i], kFirstCallRecord);
  }
  SortMergedCalls(calls);
  Merge_.Lines = std::move(lines);
  Merge_.Counts = std::move(counts);
  Merge_.Today = today;
  Merge_.Calls = std::move(calls);
  Merge_.Generation = ++Builds_;
  Valid_ = true;
  return &Merge_;
}

// On failure the added tail is cut off again and Merge_.Counts stays as it was, though counts may
// already be partly rewritten.
int TLinesMergeCache::Append(std::vector<TCallRecNo>& counts) {
  // Only calls appended since: each line's new records, merged into the order already made.
  const std::size_t made = Merge_.Calls.size();
  std::vector<TCallRecord> block;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The former count is also the number of the first unread record: 4 records are 0 to 3, so
    // reading goes on at 4.
    TCallRecNo from = std::max(Merge_.Counts[i], kFirstCallRecord);
    if (counts[i] <= from) continue;
    TCallLogFile log;
    if (const int code = log.OpenReadOnly(Merge_.Lines[i].CallLogPath); code != platform::kIoOk) {
      Merge_.Calls.resize(made);
      return code;
    }
    while (from < counts[i]) {
      block.resize(static_cast<std::size_t>(std::min<TCallRecNo>(counts[i] - from, 4096)));
      std::size_t got = 0;
      if (const int code = log.ReadBlock(from, block, got); code != platform::kIoOk) {
        Merge_.Calls.resize(made);
        return code;
      }
      if (Merge_.Calls.size() + got > kMaxMergedCalls) {
        Merge_.Calls.resize(made);
        return kTooMany;
      }
      for (std::size_t k = 0; k < got; ++k)
        Merge_.Calls.push_back({MergeKey(block[k], Merge_.Today), i,
                                std::int64_t{from} + static_cast<std::int64_t>(k) - 1, block[k]});
      from += static_cast<TCallRecNo>(got);
      if (got < block.size()) break;  // cut shorter meanwhile: what there was
    }
    counts[i] = from;
  }
  // Taken after the last push_back, which may move the vector and leave an earlier iterator
  // dangling. Sorting the tail and merging it in saves sorting the calls already in order.
  const auto middle = Merge_.Calls.begin() + static_cast<std::ptrdiff_t>(made);
  std::sort(middle, Merge_.Calls.end(), MergedBefore);
  std::inplace_merge(Merge_.Calls.begin(), middle, Merge_.Calls.end(), MergedBefore);
  Merge_.Counts = std::move(counts);
  Merge_.Generation = ++Builds_;
  return platform::kIoOk;
}

std::string LineCursor(const TLinesMerge& merge, const TMergedCall& call) {
  return merge.Lines[call.Line].Code + ":" + std::to_string(call.N + 1);
}

// The cursor's record is read from its log again to rebuild its sort key. The search then lands on
// the call itself, and since a page starts below its end, that call is not shown twice.
std::optional<std::size_t> CursorEnd(const TLinesMerge& merge, const TCallQuery& query) {
  if (!query.BeforeLine) return merge.Calls.size();
  const auto line = merge.LineOf(*query.BeforeLine);
  if (!line || !query.Before) return std::nullopt;
  const TCallRecNo record = *query.Before;
  // A record appended after the merge was made is refused, as the merge does not hold it yet.
  if (record < kFirstCallRecord || record >= merge.Counts[*line]) return std::nullopt;
  TCallLogFile log;
  if (log.OpenReadOnly(merge.Lines[*line].CallLogPath) != platform::kIoOk) return std::nullopt;
  TCallRecord rec[1];
  std::size_t got = 0;
  if (log.ReadBlock(record, rec, got) != platform::kIoOk || got != 1) return std::nullopt;
  const TMergedCall at{MergeKey(rec[0], merge.Today), *line, std::int64_t{record} - 1, rec[0]};
  return static_cast<std::size_t>(
      std::lower_bound(merge.Calls.begin(), merge.Calls.end(), at, MergedBefore) -
      merge.Calls.begin());
}

TLinesPage FindLineCalls(const TLinesMerge& merge, const TCallQuery& query, std::size_t end,
                         std::optional<std::size_t> line, const TNamedNumbers& named) {
  TLinesPage page;
  const bool filtered = query.Filtered();
  std::size_t at = std::min(end, merge.Calls.size());
  while (at > 0) {
    const TMergedCall& call = merge.Calls[--at];
    if (line && call.Line != *line) continue;
    if (filtered && !CallFits(query, call.Record, merge.Today, named)) continue;
    page.Calls.push_back(at);
    if (static_cast<int>(page.Calls.size()) == query.Limit) {
      // Older says that calls are left below, not that they fit the query, so the next page can
      // turn out empty.
      if (at > 0) page.Older = LineCursor(merge, call);
      break;
    }
  }
  return page;
}

}  // namespace kalmir
