#include "models/phonebook/book_file.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "models/phonebook/book_record.h"
#include "platform/record_file.h"
#include "platform/run_error.h"

namespace kalmir {

// Records are copied to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

std::string BookFileName;
bool BookModified = false;

TBookCollection* ReadBook(TBookRead& outcome) {
  platform::TRecordFile file(sizeof(TBookRec));
  if (file.Reset(BookFileName) != platform::kIoOk) {
    outcome = TBookRead::CannotOpen;
    return nullptr;
  }

  const platform::TRecordNo count = platform::CheckedSize(file);
  // Room for every record at once, so the phone book does not grow while loading.
  const int limit = static_cast<int>(
      std::min<platform::TRecordNo>(count, tv::TCollection::MaxCollectionSize));
  auto* book = new TBookCollection(limit, kBookDelta);

  // The records come a block per system read. A block holds at most one record more than
  // the book has room for, so the reading stops at the record where a record at a time
  // would stop, and nothing after it is read.
  constexpr platform::TRecordNo kBlock = 1024;
  std::vector<TBookRec> block(static_cast<std::size_t>(std::min(count, kBlock)));
  bool full = false;
  for (platform::TRecordNo i = 0; i < count && !full;) {
    const platform::TRecordNo room = tv::TCollection::MaxCollectionSize - book->Count() + 1;
    const auto n = static_cast<std::size_t>(std::min({kBlock, count - i, room}));
    if (file.ReadRecords(block.data(), n) != platform::kIoOk) {
      delete book;
      outcome = TBookRead::CannotRead;
      return nullptr;
    }
    i += static_cast<platform::TRecordNo>(n);
    for (std::size_t k = 0; k < n && !full; ++k) {
      const TBookRec& rec = block[k];
      int at;
      if (book->Search(rec.Phone.View(), at)) continue;  // the earlier record stays
      full = !book->AtInsert(at, new TBookEntry(rec.Phone.Str(), rec.Comment.Str()));
    }
  }
  platform::CheckedClose(file);

  outcome = full ? TBookRead::FirstPart : TBookRead::Whole;
  return book;
}

bool WriteBook(const TBookCollection& book) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(book.Count()) * sizeof(TBookRec));
  book.ForEach([&bytes](tv::TObject* item) {
    const auto* entry = static_cast<const TBookEntry*>(item);
    TBookRec rec;
    rec.Phone.Assign(entry->Phone);
    rec.Comment.Assign(entry->Comment);
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  });

  if (platform::ReplaceFile(BookFileName, bytes).Code != platform::kIoOk) return false;
  BookModified = false;
  return true;
}

}  // namespace kalmir
