#include "exchange/call_stats.h"

#include <algorithm>

#include "formats/book_form.h"
#include "models/fields/counted_string.h"
#include "models/phonebook/book_entry.h"

namespace kalmir {

namespace {

// The length in bits 0..2, this bit so that no key is 0, the bytes from bit 8 on.
constexpr std::uint64_t kUsed = 0x08;

std::uint64_t KeyOf(std::string_view number) {
  std::uint64_t key = kUsed | number.size();
  for (std::size_t i = 0; i < number.size() && i < 7; ++i)
    key |= std::uint64_t{static_cast<unsigned char>(number[i])} << (8 * (i + 1));
  return key;
}

std::string NumberOf(std::uint64_t key) {
  std::string number(static_cast<std::size_t>(key & 0x07), '\0');
  for (std::size_t i = 0; i < number.size(); ++i)
    number[i] = static_cast<char>((key >> (8 * (i + 1))) & 0xFF);
  return number;
}

std::size_t SlotOf(std::uint64_t key, std::size_t mask) {
  // The keys' low bytes are digits: mixed first, so that near numbers spread.
  key ^= key >> 29;
  key *= 0xBF58476D1CE4E5B9ull;
  key ^= key >> 32;
  return static_cast<std::size_t>(key) & mask;
}

}  // namespace

void TCallStatsCounter::Add(const TCallRecord& call) {
  const auto date = CallDate(call.Date.View(), Today);
  if (Range.Since || Range.Until) {
    if (!date || (Range.Since && *date < *Range.Since) || (Range.Until && *date > *Range.Until))
      return;
  }
  ++Counts.Calls;
  if (date) {
    ++Counts.PerMonth[date->Month - 1];
    ++Counts.PerWeekday[DayOfWeek(*date)];
    if (!Counts.First || *date < *Counts.First) Counts.First = date;
    if (!Counts.Last || *date > *Counts.Last) Counts.Last = date;
  } else {
    ++Counts.Undated;
  }
  if (const auto time = ParseStoredTime(call.Time.View()))
    ++Counts.PerHour[time->Hour];
  else
    ++Counts.Untimed;
  const TIdentification made = IdentificationOf(call.Number.View());
  ++Counts.Identified[static_cast<int>(made)];
  if (made != TIdentification::None) Count(KeyOf(call.Number.View()));
}

void TCallStatsCounter::Count(std::uint64_t key) {
  std::size_t mask = PerNumber.size() - 1;
  std::size_t at = SlotOf(key, mask);
  while (PerNumber[at].Key != 0 && PerNumber[at].Key != key) at = (at + 1) & mask;
  if (PerNumber[at].Key == 0) {
    PerNumber[at].Key = key;
    // Kept at most half full, so that a search ends soon.
    if (++Numbers * 2 > PerNumber.size()) {
      std::vector<TSlot> old(PerNumber.size() * 2);
      old.swap(PerNumber);
      mask = PerNumber.size() - 1;
      for (const TSlot& slot : old) {
        if (slot.Key == 0) continue;
        std::size_t to = SlotOf(slot.Key, mask);
        while (PerNumber[to].Key != 0) to = (to + 1) & mask;
        PerNumber[to] = slot;
      }
      at = SlotOf(key, mask);
      while (PerNumber[at].Key != key) at = (at + 1) & mask;
    }
  }
  ++PerNumber[at].Calls;
}

TCallStats TCallStatsCounter::Result(std::size_t top, const TBookCollection& book) const {
  TCallStats stats = Counts;
  stats.DistinctNumbers = static_cast<std::int64_t>(Numbers);
  std::vector<TSlot> used;
  used.reserve(Numbers);
  for (const TSlot& slot : PerNumber)
    if (slot.Key != 0) used.push_back(slot);
  const auto before = [](const TSlot& a, const TSlot& b) {
    if (a.Calls != b.Calls) return a.Calls > b.Calls;
    return ComparePhones(NumberOf(a.Key), NumberOf(b.Key)) < 0;
  };
  const std::size_t n = std::min(top, used.size());
  std::partial_sort(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(n), used.end(),
                    before);
  std::vector<TNumberCalls> all;
  for (std::size_t i = 0; i < n; ++i) all.push_back({NumberOf(used[i].Key), used[i].Calls, {}});
  for (TNumberCalls& entry : all) {
    if (const TBookEntry* found = EntryFor(book, entry.Number)) {
      const std::string_view comment = ExportedComment(found->Comment);
      if (!comment.empty()) entry.Name = std::string(comment);
    }
  }
  stats.Top = std::move(all);
  return stats;
}

}  // namespace kalmir
