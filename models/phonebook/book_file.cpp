#include "models/phonebook/book_file.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "models/phonebook/book_record.h"
#include "platform/files/record_file.h"
#include "platform/files/replace_file.h"
#include "platform/files/safe_open.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

// Records are copied to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

bool BookModified = false;

namespace {

// Records per read: 64 KB at a time, which stays in the processor's cache while it is looked
// through.
constexpr platform::TRecordNo kBlockRecords = 65536 / sizeof(TBookRec);

// FNV-1a over 64-bit words, in four lanes so that they do not wait for one another: cheap
// enough to run over a file as fast as it is read, and enough to tell changed bytes from the
// same ones. Whole records are 48 bytes, so every piece added is whole words, and the hash of
// a file is the same however it was cut up.
class THash {
 public:
  void Add(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8, ++Words) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      uint64_t& lane = Lanes[Words % 4];
      lane = (lane ^ word) * kPrime;
    }
    for (; i < size; ++i) Lanes[0] = (Lanes[0] ^ p[i]) * kPrime;
  }
  uint64_t Value() const {
    uint64_t v = kBasis;
    for (uint64_t lane : Lanes) v = (v ^ lane) * kPrime;
    return v;
  }

 private:
  static constexpr uint64_t kPrime = 0x100000001B3ULL;
  static constexpr uint64_t kBasis = 0xCBF29CE484222325ULL;
  uint64_t Lanes[4] = {kBasis, kBasis + 1, kBasis + 2, kBasis + 3};
  uint64_t Words = 0;
};

// The number of a record as one word: its length byte and its characters, the bytes beyond
// them cleared, so that two records of one number give one word whatever else they hold.
uint64_t NumberKey(const TBookRec& rec) {
  static_assert(offsetof(TBookRec, Phone) == 0 && sizeof(rec.Phone) == 8);
  uint64_t word;
  std::memcpy(&word, &rec, 8);
  const unsigned length = std::min<unsigned>(static_cast<unsigned>(word & 0xFF), 7);
  const uint64_t chars = length == 7 ? word : word & ((uint64_t{1} << (8 * (length + 1))) - 1);
  return (chars & ~uint64_t{0xFF}) | length;
}

// The numbers read so far, for telling a repeated one at a glance: open addressing over room
// for twice the most the phone book holds, so that a long file of a few numbers repeated costs
// little more than reading it.
class TNumbersSeen {
 public:
  // True when key was not there before (and now is).
  bool Add(uint64_t key) {
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBits));
    for (;; i = (i + 1) & (kSlots - 1)) {
      if (!Used[i]) {
        Used[i] = true;
        Keys[i] = key;
        return true;
      }
      if (Keys[i] == key) return false;
    }
  }

 private:
  static constexpr int kBits = 15;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  static_assert(kSlots >= 2 * tv::TCollection::MaxCollectionSize);
  std::vector<uint64_t> Keys = std::vector<uint64_t>(kSlots);
  std::vector<bool> Used = std::vector<bool>(kSlots);
};

using TKnownFile = TBookFile::TKnown;

// own: a file of the program's own (platform/files/record_file.h ResetOwnReadOnly), read only.
TBookCollection* ReadRecords(const TBookFileName& from, TBookAccess access, TBookRead& outcome,
                             int64_t& leftOut, TKnownFile& known, bool own = false) {
  leftOut = 0;
  const std::string& name = from.Name;
  platform::TRecordFile file(sizeof(TBookRec));
  const int opened = !from.Allows(name)                ? platform::kIoAccessDenied
                     : own                             ? file.ResetOwnReadOnly(name)
                     : access == TBookAccess::ReadOnly ? file.ResetReadOnly(name)
                                                       : file.Reset(name);
  if (opened != platform::kIoOk) {
    outcome = TBookRead::CannotOpen;
    return nullptr;
  }
  known.Stamp = platform::StampOf(name);
  const platform::TRecordNo count = platform::CheckedSize(file);
  // Room for every record at once, so the phone book does not grow while loading.
  const int limit =
      static_cast<int>(std::min<platform::TRecordNo>(count, tv::TCollection::MaxCollectionSize));
  auto* book = new TBookCollection(limit, kBookDelta);
  std::vector<TBookRec> block(static_cast<std::size_t>(std::min(count, kBlockRecords)));
  THash hash;
  TNumbersSeen seen;
  platform::TRecordNo done = 0;
  uint64_t previous = 0;
  while (done < count) {
    platform::TRecordNo got = 0;
    const platform::TRecordNo want = std::min(count - done, kBlockRecords);
    if (file.ReadBlock(block.data(), want, got) != platform::kIoOk || got == 0) {
      delete book;
      outcome = TBookRead::CannotRead;
      return nullptr;
    }
    hash.Add(block.data(), static_cast<std::size_t>(got) * sizeof(TBookRec));
    for (platform::TRecordNo k = 0; k < got; ++k) {
      const TBookRec& rec = block[static_cast<std::size_t>(k)];
      // A run of one number, the common shape of an oversized file, costs one comparison.
      const uint64_t key = NumberKey(rec);
      if (key == previous && k > 0) continue;
      previous = key;
      if (!seen.Add(key)) continue;  // the earlier record stays
      if (!book->Insert(new TBookEntry(rec.Phone.Str(), rec.Comment.Str()))) {
        leftOut = count - (done + k);
        break;
      }
    }
    done += got;
    if (leftOut > 0) break;
  }
  platform::CheckedClose(file);
  known.Known = true;
  known.HashedBytes = static_cast<int64_t>(done) * static_cast<int64_t>(sizeof(TBookRec));
  known.Hash = hash.Value();
  outcome = leftOut > 0 ? TBookRead::FirstPart : TBookRead::Whole;
  return book;
}

// The hash of the first bytes of the file name, as ReadRecords makes it; false when they
// cannot all be read. Read-only: a file the user may read but not write is compared all the
// same, and a save over it then fails as the save, not as a change.
bool HashOfStart(const std::string& name, int64_t bytes, uint64_t& value) {
  platform::TRecordFile file(sizeof(TBookRec));
  if (file.ResetReadOnly(name) != platform::kIoOk) return false;
  std::vector<TBookRec> block(static_cast<std::size_t>(kBlockRecords));
  THash hash;
  platform::TRecordNo left = bytes / static_cast<int64_t>(sizeof(TBookRec));
  while (left > 0) {
    platform::TRecordNo got = 0;
    if (file.ReadBlock(block.data(), std::min(left, kBlockRecords), got) != platform::kIoOk ||
        got == 0)
      return false;
    hash.Add(block.data(), static_cast<std::size_t>(got) * sizeof(TBookRec));
    left -= got;
  }
  value = hash.Value();
  return true;
}

}  // namespace

bool TBookFileName::Allows(const std::string& name) const {
  return !Bounded || platform::StaysWithin(Bound, name);
}

TBookFileName BoundBookName(std::string name, const std::string& bound) {
  TBookFileName book;
  book.Name = std::move(name);
  book.Bounded = !bound.empty();
  book.Bound = book.Bounded ? platform::ResolvedFolder(bound) : std::string();
  return book;
}

TBookCollection* ReadBook(TBookFile& book, TBookRead& outcome, TBookAccess access) {
  TKnownFile known;
  TBookCollection* read = ReadRecords(book, access, outcome, book.RecordsLeftOut, known);
  if (read) book.Known = known;
  return read;
}

TBookCollection* ReadBookFrom(const TBookFileName& book, TBookRead& outcome, int64_t* leftOut) {
  TKnownFile ignored;
  int64_t left = 0;
  TBookCollection* read = ReadRecords(book, TBookAccess::ReadOnly, outcome, left, ignored);
  if (leftOut) *leftOut = left;
  return read;
}

TBookCollection* ReadOwnBookFile(const TBookFileName& file, TBookRead& outcome) {
  TKnownFile ignored;
  int64_t left = 0;
  return ReadRecords(file, TBookAccess::ReadOnly, outcome, left, ignored, true);
}

std::string BookFileBytes(const TBookCollection& book) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(book.Count()) * sizeof(TBookRec));
  book.ForEach([&bytes](tv::TObject* item) {
    const auto* entry = static_cast<const TBookEntry*>(item);
    TBookRec rec;
    rec.Phone.Assign(entry->Phone);
    rec.Comment.Assign(entry->Comment);
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  });
  return bytes;
}

bool WriteBook(TBookFile& file, const TBookCollection& book) {
  if (!file.Allows(file.Name)) return false;
  const std::string bytes = BookFileBytes(book);
  const platform::TReplaceResult r = platform::ReplaceFile(file.Name, bytes);
  if (r.Code != platform::kIoOk) return false;
  THash hash;
  hash.Add(bytes.data(), bytes.size());
  file.Known = {true, r.Written, static_cast<int64_t>(bytes.size()), hash.Value()};
  BookModified = false;
  file.RecordsLeftOut = 0;
  return true;
}

bool BookChangedOnDisk(const TBookFile& book) {
  const TKnownFile& known = book.Known;
  if (!known.Known) return false;
  const platform::TFileStamp now = platform::StampOf(book.Name);
  if (!now.Exists) return false;
  if (now.Size != known.Stamp.Size) return true;
  // The bytes decide, also when the stamp is the same: file times move in steps of a few
  // milliseconds, so a write right after ours may leave them as they were. A file touched,
  // or written anew with the same bytes, holds the same phone book.
  uint64_t hash = 0;
  return !HashOfStart(book.Name, known.HashedBytes, hash) || hash != known.Hash;
}

std::string FreshBookBytes() {
  TBookRec first, second;
  first.Phone.Assign("");
  second.Phone.Assign(" ");
  std::string bytes(reinterpret_cast<const char*>(&first), sizeof first);
  bytes.append(reinterpret_cast<const char*>(&second), sizeof second);
  return bytes;
}

int CreateFreshBook(std::string_view name) {
  return platform::CreateNewFile(name, FreshBookBytes());
}

}  // namespace kalmir
