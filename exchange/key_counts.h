// How often each key occurs in a long stream of keys, in little more memory than the distinct
// keys themselves take, however often each occurs: the statistics count a million different
// numbers in a few megabytes.
//
// Keys are gathered as they come into a buffer; when it is full it is sorted, its equal keys
// are summed, and it is merged into one sorted run of distinct keys. An entry of the run is its
// key with its count in the CountBits low bits, so a key's own bits must leave those clear; a
// count too large for them is kept in full beside the run, for the few keys that occur that
// often. The buffer holds a quarter of the run (at least minBuffer keys), so that the merges
// cost a few moves per key added; the run grows by realloc, which moves a large block by
// remapping its pages, so that it is never held twice.
//
// Counting and reading alternate: Settle merges what is still in the buffer, and Size and
// ForEach then see every key added, in increasing order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kalmir {

template <typename T, int CountBits>
class TKeyCounts {
  static_assert(std::is_unsigned_v<T> && CountBits >= 2 && CountBits < 8 * sizeof(T));

 public:
  static constexpr T kCountMask = (T{1} << CountBits) - 1;

  explicit TKeyCounts(std::size_t minBuffer = std::size_t{1} << 16)
      : MinBuffer(std::max<std::size_t>(minBuffer, 1)) {}
  ~TKeyCounts() { std::free(Run); }
  TKeyCounts(const TKeyCounts&) = delete;
  TKeyCounts& operator=(const TKeyCounts&) = delete;

  // key has its CountBits low bits clear.
  void Add(T key) {
    if (Buffer.capacity() == 0) Buffer.reserve(MinBuffer);
    Buffer.push_back(key);
    if (Buffer.size() == Buffer.capacity()) Settle();
  }

  void Settle();

  // The distinct keys settled.
  std::size_t Size() const { return Used; }

  // each(key, count) for every key settled, in increasing order of keys.
  template <typename F>
  void ForEach(F&& each) const {
    for (std::size_t i = 0; i < Used; ++i) each(T(Run[i] & ~kCountMask), CountOf(Run[i]));
  }

 private:
  std::int64_t CountOf(T entry) const {
    const T count = entry & kCountMask;
    return count < kCountMask ? static_cast<std::int64_t>(count) : Large.at(entry & ~kCountMask);
  }
  // entry counted count times more: Large takes the count when it no longer fits.
  T Plus(T entry, std::int64_t count);

  std::size_t MinBuffer;
  std::vector<T> Buffer;
  T* Run = nullptr;
  std::size_t Used = 0, Room = 0;
  std::unordered_map<T, std::int64_t> Large;  // the full counts of entries whose count is full
};

template <typename T, int CountBits>
T TKeyCounts<T, CountBits>::Plus(T entry, std::int64_t count) {
  const T key = entry & ~kCountMask;
  const T had = entry & kCountMask;
  if (had == kCountMask) {
    Large[key] += count;
  } else if (static_cast<std::int64_t>(had) + count < static_cast<std::int64_t>(kCountMask)) {
    return T(key | T(had + T(count)));
  } else {
    // Added to, not set: while a merge runs, Large may hold a full count of the buffer's for a
    // key whose entry in the run is not full yet.
    Large[key] += static_cast<std::int64_t>(had) + count;
  }
  return T(key | kCountMask);
}

template <typename T, int CountBits>
void TKeyCounts<T, CountBits>::Settle() {
  if (Buffer.empty()) return;
  std::sort(Buffer.begin(), Buffer.end());
  // Equal keys summed, in place: each becomes its entry.
  std::size_t fresh = 0;
  for (std::size_t i = 0; i < Buffer.size();) {
    std::size_t j = i + 1;
    while (j < Buffer.size() && Buffer[j] == Buffer[i]) ++j;
    Buffer[fresh++] = Plus(Buffer[i], static_cast<std::int64_t>(j - i));
    i = j;
  }
  if (Used + fresh > Room) {
    void* grown = std::realloc(Run, (Used + fresh) * sizeof(T));
    if (!grown) throw std::bad_alloc();
    Run = static_cast<T*>(grown);
    Room = Used + fresh;
  }
  // Merged from the top down, so that the run's entries move only up, over slots already read.
  std::size_t r = Used, b = fresh, to = Used + fresh;
  while (b > 0) {
    const T key = Buffer[b - 1] & ~kCountMask;
    if (r > 0 && (Run[r - 1] & ~kCountMask) > key) {
      Run[--to] = Run[--r];
    } else if (r > 0 && (Run[r - 1] & ~kCountMask) == key) {
      const T theirs = Buffer[--b];
      const T count = theirs & kCountMask;
      // A full count of the buffer's is in Large already, without the run's.
      if (count == kCountMask) {
        const T had = Run[--r] & kCountMask;
        if (had != kCountMask) Large[key] += had;
        Run[--to] = T(key | kCountMask);
      } else {
        Run[--to] = Plus(Run[--r], static_cast<std::int64_t>(count));
      }
    } else {
      Run[--to] = Buffer[--b];
    }
  }
  // Keys found in both leave a gap between the run's untouched start and what was merged.
  if (to > r) std::memmove(Run + r, Run + to, (Used + fresh - to) * sizeof(T));
  Used = r + (Used + fresh - to);
  Buffer.clear();
  if (const std::size_t wanted = std::max(MinBuffer, Used / 4); wanted > Buffer.capacity()) {
    std::vector<T>().swap(Buffer);
    Buffer.reserve(wanted);
  }
}

}  // namespace kalmir
