#include "exchange/call_stats.h"

#include <algorithm>

#include "formats/book_form.h"
#include "models/fields/counted_string.h"

namespace kalmir {

namespace {

std::uint64_t KeyOf(std::string_view number) {
  std::uint64_t key = number.size();
  for (std::size_t i = 0; i < number.size() && i < 7; ++i)
    key |= std::uint64_t{static_cast<unsigned char>(number[i])} << (8 * (i + 1));
  return key;
}

std::string NumberOf(std::uint64_t key) {
  std::string number(static_cast<std::size_t>(key & 0xFF), '\0');
  for (std::size_t i = 0; i < number.size(); ++i)
    number[i] = static_cast<char>((key >> (8 * (i + 1))) & 0xFF);
  return number;
}

}  // namespace

void TCallStatsCounter::Add(const TCallRecord& call) {
  ++Counts.Calls;
  if (const auto date = CallDate(call.Date.View(), Today)) {
    ++Counts.PerMonth[date->Month - 1];
    ++Counts.PerWeekday[DayOfWeek(*date)];
  } else {
    ++Counts.Undated;
  }
  if (const auto time = ParseStoredTime(call.Time.View()))
    ++Counts.PerHour[time->Hour];
  else
    ++Counts.Untimed;
  ++Counts.Identified[static_cast<int>(IdentificationOf(call.Number.View()))];
  ++PerNumber[KeyOf(call.Number.View())];
}

TCallStats TCallStatsCounter::Result(std::size_t top, const TBookCollection& book) const {
  TCallStats stats = Counts;
  stats.DistinctNumbers = static_cast<std::int64_t>(PerNumber.size());
  std::vector<TNumberCalls> all;
  all.reserve(PerNumber.size());
  for (const auto& [key, calls] : PerNumber) all.push_back({NumberOf(key), calls, std::nullopt});
  const auto before = [](const TNumberCalls& a, const TNumberCalls& b) {
    if (a.Calls != b.Calls) return a.Calls > b.Calls;
    return ComparePhones(a.Number, b.Number) < 0;
  };
  const std::size_t n = std::min(top, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), before);
  all.resize(n);
  for (TNumberCalls& entry : all) {
    int at = 0;
    if (book.Search(entry.Number, at)) {
      const std::string_view comment = ExportedComment(book.EntryAt(at)->Comment);
      if (!comment.empty()) entry.Name = std::string(comment);
    }
  }
  stats.Top = std::move(all);
  return stats;
}

}  // namespace kalmir
