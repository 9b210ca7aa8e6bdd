#include "exchange/call_stats.h"

#include <algorithm>
#include <array>
#include <span>

#include "formats/book_form.h"
#include "models/fields/counted_string.h"
#include "models/phonebook/book_entry.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

// The unit's digit alphabet in the book's order of bytes, so that a number packed 4 bits a
// character compares as the book compares numbers.
constexpr char kAlphabet[17] = " -0123456789AHP_";

constexpr std::array<std::int8_t, 256> kPlaceOf = [] {
  std::array<std::int8_t, 256> place{};
  place.fill(-1);
  for (int i = 0; i < 16; ++i)
    place[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return place;
}();

// A number of 7 characters of the alphabet in the high 28 bits, or 0 for any other.
std::uint32_t AlphabetKeyOf(std::string_view number) {
  if (number.size() != 7) return 0;
  std::uint32_t key = 0;
  for (char c : number) {
    const int place = kPlaceOf[static_cast<unsigned char>(c)];
    if (place < 0) return 0;
    key = key << 4 | static_cast<std::uint32_t>(place);
  }
  return key << 4;
}

// Any number's bytes from the top byte down, then its length in bits 5..7: the book's order
// (byte by byte, and a number that is a prefix of another first) is the order of the keys.
std::uint64_t OrderKeyOf(std::string_view number) {
  std::uint64_t key = std::uint64_t{number.size()} << 5;
  for (std::size_t i = 0; i < number.size(); ++i)
    key |= std::uint64_t{static_cast<unsigned char>(number[i])} << (56 - 8 * i);
  return key;
}

std::uint64_t OrderKeyOfAlphabet(std::uint32_t key) {
  std::uint64_t order = std::uint64_t{7} << 5;
  for (int i = 0; i < 7; ++i)
    order |= std::uint64_t{static_cast<unsigned char>(kAlphabet[(key >> (28 - 4 * i)) & 0x0F])}
             << (56 - 8 * i);
  return order;
}

std::string NumberOf(std::uint64_t order) {
  std::string number((order >> 5) & 0x07, '\0');
  for (std::size_t i = 0; i < number.size(); ++i)
    number[i] = static_cast<char>((order >> (56 - 8 * i)) & 0xFF);
  return number;
}

struct TRanked {
  std::int64_t Calls;
  std::uint64_t Order;
};

// Most calls first, then the book's order.
bool Before(const TRanked& a, const TRanked& b) {
  if (a.Calls != b.Calls) return a.Calls > b.Calls;
  return a.Order < b.Order;
}

}  // namespace

TNameLookup BookNames(const TBookCollection& book) {
  return [&book](std::string_view number) -> std::optional<std::string> {
    if (const TBookEntry* found = EntryFor(book, number)) {
      const std::string_view comment = ExportedComment(found->Comment);
      if (!comment.empty()) return std::string(comment);
    }
    return std::nullopt;
  };
}

TNameLookup BookNames(TBookNames& names) {
  return [&names](std::string_view number) -> std::optional<std::string> {
    const std::string comment = names.CommentFor(number);
    if (ExportedComment(comment).empty()) return std::nullopt;
    return comment;
  };
}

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
  if (made == TIdentification::None) return;
  if (const std::uint32_t key = AlphabetKeyOf(call.Number.View()))
    Alphabet.Add(key);
  else
    Other.Add(OrderKeyOf(call.Number.View()));
}

TCallStats TCallStatsCounter::Result(std::size_t top, const TNameLookup& names) {
  Alphabet.Settle();
  Other.Settle();
  TCallStats stats = Counts;
  stats.DistinctNumbers = static_cast<std::int64_t>(Alphabet.Size() + Other.Size());
  // The top ones so far, the last of them on top of the heap, to be pushed out by a better one.
  std::vector<TRanked> kept;
  kept.reserve(std::min<std::size_t>(top, Alphabet.Size() + Other.Size()));
  const auto rank = [&kept, top](TRanked number) {
    if (kept.size() < top) {
      kept.push_back(number);
      std::push_heap(kept.begin(), kept.end(), Before);
    } else if (top > 0 && Before(number, kept.front())) {
      std::pop_heap(kept.begin(), kept.end(), Before);
      kept.back() = number;
      std::push_heap(kept.begin(), kept.end(), Before);
    }
  };
  Alphabet.ForEach([&rank](std::uint32_t key, std::int64_t calls) {
    rank({calls, OrderKeyOfAlphabet(key)});
  });
  Other.ForEach([&rank](std::uint64_t key, std::int64_t calls) { rank({calls, key}); });
  std::sort_heap(kept.begin(), kept.end(), Before);
  for (const TRanked& number : kept) {
    std::string stored = NumberOf(number.Order);
    std::optional<std::string> name = names ? names(stored) : std::nullopt;
    stats.Top.push_back({std::move(stored), number.Calls, std::move(name)});
  }
  return stats;
}

int CallStatsOf(TCallLogPass& log, const TStatsQuery& query, const TNameLookup& names,
                TCallStats& stats) {
  TCallStatsCounter counter(query.Today, query.Range);
  std::span<const TCallRecord> block;
  std::int64_t first = 0;
  for (;;) {
    if (const int rc = log.Next(block, first); rc != platform::kIoOk) return rc;
    if (block.empty()) break;
    for (const TCallRecord& call : block) counter.Add(call);
  }
  stats = counter.Result(query.Top, names);
  return platform::kIoOk;
}

}  // namespace kalmir
