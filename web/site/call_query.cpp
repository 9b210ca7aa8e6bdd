/*
 * Turns the parameters of a request into a TCallQuery and finds its calls by walking one call log
 * from the end towards its start. ParseCallQuery stops at the first bad parameter and names it.
 * FindCalls passes the records of a filtered query through CallFits and hands back in Older the
 * Before of the next page. Call records are matched by number alone, so the caller looks up
 * beforehand which numbers bear a searched name and passes them as a set.
 */
#include "web/site/call_query.h"

#include <algorithm>

#include "models/calllog/match_mask.h"
#include "platform/runtime/run_error.h"
#include "text/label_code.h"
#include "web/site/site_text.h"

namespace kalmir {

namespace {

// Records read at once when searching backwards: about 90 kB.
constexpr TCallRecNo kSearchBlock = 4096;

// An empty text passes here and in AllDigits; ParseCallQuery sets empty values aside before it
// asks.
bool MaskChars(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

text::TFormatError Bad(std::string message) { return text::TFormatError{std::move(message)}; }

}  // namespace

text::TResult<TCallQuery> ParseCallQuery(const TWebRequest& request, bool lines) {
  TCallQuery query;
  if (const std::string* line = request.QueryValue("line"); lines && line && !line->empty()) {
    if (!text::LabelOfCode(*line)) return Bad("line: not the code of a line");
    query.Line = *line;
  }
  if (const std::string* before = request.QueryValue("before");
      lines && before && !before->empty()) {
    // The last colon splits code and record, and a value without one leaves n empty. The test
    // below then stops before it uses colon as a length.
    const auto colon = before->rfind(':');
    const auto n =
        colon == std::string::npos
            ? std::nullopt
            : ParseWhole(std::string_view(*before).substr(colon + 1), kFirstCallRecord, INT32_MAX);
    if (!n || !text::LabelOfCode(std::string_view(*before).substr(0, colon)))
      return Bad("before: not a call of a line (code:record)");
    query.BeforeLine = before->substr(0, colon);
    query.Before = static_cast<TCallRecNo>(*n);
  } else if (const std::string* before = request.QueryValue("before"); before && !before->empty()) {
    // The lowest value is one above the first call, since nothing lies before the first call
    // itself.
    const auto n = ParseWhole(*before, kFirstCallRecord + 1, INT32_MAX);
    if (!n) return Bad("before: not a record number");
    query.Before = static_cast<TCallRecNo>(*n);
  }
  if (const std::string* limit = request.QueryValue("limit"); limit && !limit->empty()) {
    const auto n = ParseWhole(*limit, 1, kMostCallsPerPage);
    if (!n) return Bad("limit: not a whole number of 1 to 1000");
    query.Limit = static_cast<int>(*n);
  }
  if (const std::string* mask = request.QueryValue("mask"); mask && !mask->empty()) {
    if (mask->size() > 7 || !MaskChars(*mask)) return Bad("mask: 1 to 7 of \"-\" and digits");
    query.Mask = *mask;
    query.MaskText = *mask;
  }
  if (const std::string* q = request.QueryValue("q")) {
    std::string_view text = *q;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() > 200) return Bad("q: longer than 200 bytes");
    query.QText = std::string(text);
    if (text.empty()) {
    } else if (text.size() <= 7 && MaskChars(text) && text.find('-') != std::string_view::npos) {
      // A mask= parameter wins over a mask typed in the search box, which then adds no filter of
      // its own.
      if (query.Mask.empty()) query.Mask = std::string(text);
    } else if (AllDigits(text)) {
      // Digits are looked for in numbers and in names alike: "2018" finds a number with these
      // digits in it and also a name that contains them.
      query.Digits = std::string(text);
      query.NamePart = query.Digits;
    } else {
      const auto cp866 = Cp866FromUrl(text);
      if (!cp866) return Bad("q: characters code page 866 does not have");
      query.NamePart = FoldCp866(*cp866);
    }
  }
  // The tuples hold pointers into query, so one loop fills both ends of the range and the texts
  // shown again.
  for (const auto& [name, date, shown] : {std::tuple{"since", &query.Since, &query.SinceText},
                                          std::tuple{"until", &query.Until, &query.UntilText}}) {
    const std::string* value = request.QueryValue(name);
    if (!value || value->empty()) continue;
    auto parsed = ParseIsoDate(*value);
    if (!parsed) return Bad(std::string(name) + ": not a date YYYY-MM-DD");
    *date = parsed.Value();
    *shown = *value;
  }
  return query;
}

bool CallFits(const TCallQuery& query, const TCallRecord& call, TLocalDate today,
              const TNamedNumbers& named) {
  const std::string_view number = call.Number.View();
  if (!query.Mask.empty() && !MatchMask(number, query.Mask)) return false;
  if (!query.Digits.empty() || !query.NamePart.empty()) {
    const bool inNumber =
        !query.Digits.empty() && number.find(query.Digits) != std::string_view::npos;
    // NamePart only tells that a name was asked for; the match itself was made when named was
    // filled.
    const bool inName = !query.NamePart.empty() && named.contains(std::string(number));
    if (!inNumber && !inName) return false;
  }
  if (query.Since || query.Until) {
    const auto date = CallDate(call.Date.View(), today);
    if (!date) return false;
    if (query.Since && *date < *query.Since) return false;
    if (query.Until && *query.Until < *date) return false;
  }
  return true;
}

TCallPage FindCalls(TCallLogFile& log, const TCallQuery& query, TLocalDate today,
                    const TNamedNumbers& named, int& code) {
  code = platform::kIoOk;
  TCallPage page;
  page.Records = log.RecordCount();
  TCallRecNo end = page.Records;
  // The end is exclusive: record Before itself belongs to the page already shown.
  if (query.Before) end = std::min(end, *query.Before);
  const bool filtered = query.Filtered();
  std::vector<TCallRecord> block;
  while (end > kFirstCallRecord && static_cast<int>(page.Calls.size()) < query.Limit) {
    // A filtered search cannot know how many records will fit and reads whole blocks. Otherwise
    // just the missing calls are read: with 5000 records and Limit 100, records 4900 to 4999.
    const TCallRecNo want =
        filtered ? std::min<TCallRecNo>(kSearchBlock, end - kFirstCallRecord)
                 : std::min<TCallRecNo>(query.Limit - static_cast<int>(page.Calls.size()),
                                        end - kFirstCallRecord);
    const TCallRecNo first = end - want;
    block.resize(static_cast<std::size_t>(want));
    std::size_t got = 0;
    if ((code = log.ReadBlock(first, block, got)) != platform::kIoOk) return page;
    // A log cut shorter meanwhile ends where it now ends.
    if (got < block.size()) {
      // After a partial read the next turn reads these records again, as the tail of the shorter
      // log.
      page.Records = first + static_cast<TCallRecNo>(got);
      end = page.Records;
      if (got == 0) break;
      continue;
    }
    for (TCallRecNo k = want - 1; k >= 0; --k) {
      const TCallRecord& call = block[static_cast<std::size_t>(k)];
      if (filtered && !CallFits(query, call, today, named)) continue;
      page.Calls.push_back({first + k, call});
      if (static_cast<int>(page.Calls.size()) == query.Limit) {
        // Older is the last call taken, which the next page excludes. It stays empty when that
        // call is the first of the log.
        if (first + k > kFirstCallRecord) page.Older = first + k;
        break;
      }
    }
    end = first;
  }
  return page;
}

}  // namespace kalmir
