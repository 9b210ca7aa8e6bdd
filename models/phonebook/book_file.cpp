#include "models/phonebook/book_file.h"

#include <algorithm>
#include <bit>

#include "models/phonebook/book_record.h"
#include "platform/record_file.h"
#include "platform/run_error.h"

namespace kalmir {

// Records are copied to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

std::string BookFileName;
bool BookModified = false;

TBookCollection* ReadBook(TBookRead& outcome) { return ReadBookFile(BookFileName, outcome); }

TBookCollection* ReadBookFile(const std::string& name, TBookRead& outcome) {
  platform::TRecordFile file(sizeof(TBookRec));
  if (file.Reset(name) != platform::kIoOk) {
    outcome = TBookRead::CannotOpen;
    return nullptr;
  }

  const platform::TRecordNo count = platform::CheckedSize(file);
  // Room for every record at once, so the phone book does not grow while loading.
  const int limit = static_cast<int>(
      std::min<platform::TRecordNo>(count, tv::TCollection::MaxCollectionSize));
  auto* book = new TBookCollection(limit, kBookDelta);

  bool full = false;
  for (platform::TRecordNo i = 0; i < count && !full; ++i) {
    TBookRec rec;
    if (file.Read(&rec) != platform::kIoOk) {
      delete book;
      outcome = TBookRead::CannotRead;
      return nullptr;
    }
    int at;
    if (book->Search(rec.Phone.View(), at)) continue;  // the earlier record stays
    full = !book->Insert(new TBookEntry(rec.Phone.Str(), rec.Comment.Str()));
  }
  platform::CheckedClose(file);

  outcome = full ? TBookRead::FirstPart : TBookRead::Whole;
  return book;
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

bool WriteBook(const TBookCollection& book) {
  if (platform::ReplaceFile(BookFileName, BookFileBytes(book)).Code != platform::kIoOk)
    return false;
  BookModified = false;
  return true;
}

}  // namespace kalmir
