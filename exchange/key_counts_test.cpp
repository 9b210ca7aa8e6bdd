#include "exchange/key_counts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace kalmir {
namespace {

// Streams of keys counted with a small buffer, so that many merges happen, against a plain map:
// keys that come once, keys that come far more often than the count bits hold (within one
// buffer, across buffers, and both), and every key found both in the run and in the buffer.
TEST(TKeyCountsTest, CountsEveryKeyThroughEveryMerge) {
  struct TCase {
    const char* What;
    std::size_t Buffer;
    int Keys;     // how many different keys the stream draws from
    int Stream;   // how long it is
    bool Skewed;  // a few keys most of the time
  } cases[] = {
      {"all different", 8, 1000, 1000, false},
      {"few keys, each far past the count bits", 8, 5, 5000, false},
      {"a buffer of one", 1, 40, 2000, false},
      {"skewed: a few heavy keys among many light", 64, 5000, 20000, true},
      {"one buffer for the whole stream", 100000, 300, 30000, true},
  };
  for (const TCase& c : cases) {
    TKeyCounts<std::uint32_t, 4> counts(c.Buffer);
    TKeyCounts<std::uint64_t, 5> wide(c.Buffer);
    std::map<std::uint64_t, std::int64_t> expected;
    std::mt19937 random(7);
    for (int i = 0; i < c.Stream; ++i) {
      std::uint32_t key = static_cast<std::uint32_t>(random() % static_cast<unsigned>(c.Keys));
      if (c.Skewed && random() % 2) key %= 3;
      counts.Add((key * 2654435761u) & ~0x0Fu);
      wide.Add(std::uint64_t{(key * 2654435761u) & ~0x0Fu} << 32);
      ++expected[(key * 2654435761u) & ~0x0Fu];
      // Reading between additions settles what is pending; counting then goes on.
      if (i == c.Stream / 2) counts.Settle();
    }
    counts.Settle();
    wide.Settle();
    std::vector<std::pair<std::uint64_t, std::int64_t>> got, gotWide;
    counts.ForEach([&got](std::uint32_t key, std::int64_t n) { got.emplace_back(key, n); });
    wide.ForEach(
        [&gotWide](std::uint64_t key, std::int64_t n) { gotWide.emplace_back(key >> 32, n); });
    const std::vector<std::pair<std::uint64_t, std::int64_t>> want(expected.begin(),
                                                                   expected.end());
    EXPECT_EQ(counts.Size(), expected.size()) << c.What;
    EXPECT_EQ(got, want) << c.What;
    EXPECT_EQ(gotWide, want) << c.What;
  }
}

TEST(TKeyCountsTest, NothingAddedIsNothingCounted) {
  TKeyCounts<std::uint32_t, 4> counts;
  counts.Settle();
  EXPECT_EQ(counts.Size(), 0u);
  int seen = 0;
  counts.ForEach([&seen](std::uint32_t, std::int64_t) { ++seen; });
  EXPECT_EQ(seen, 0);
}

}  // namespace
}  // namespace kalmir
