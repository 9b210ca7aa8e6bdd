#include "phonebook/book_file.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "phonebook/book_record.h"
#include "platform/console.h"
#include "platform/record_file.h"
#include "platform/run_error.h"
#include "platform/terminal_restore.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/geometry.h"

namespace kalmir {

using namespace tv::literals;

// Records are copied to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

std::string BookFileName;
bool BookModified = false;

namespace {

std::string CannotOpenText() {
  return std::string("Не могу открыть файл "_cp) + BookFileName + " !!!";
}

[[noreturn]] void StopLoading(std::string_view message) {
  tv::MessageBox(message, tv::mfError | tv::mfOKButton);
  platform::RestoreTerminal();
  std::exit(platform::kExitFileMissing);
}

}  // namespace

TBookCollection* LoadBook() {
  platform::TRecordFile file(sizeof(TBookRec));
  if (file.Reset(BookFileName) != platform::kIoOk) StopLoading(CannotOpenText());

  const platform::TRecordNo count = platform::CheckedSize(file);
  // Room for every record at once, so the phone book does not grow while loading.
  const int limit = static_cast<int>(
      std::min<platform::TRecordNo>(count, tv::TCollection::MaxCollectionSize));
  auto* book = new TBookCollection(limit, kBookDelta);

  bool full = false;
  for (platform::TRecordNo i = 0; i < count && !full; ++i) {
    TBookRec rec;
    if (file.Read(&rec) != platform::kIoOk) StopLoading("Ошибка чтения"_cp);
    int at;
    if (book->Search(rec.Phone.View(), at)) continue;  // the earlier record stays
    full = !book->Insert(new TBookEntry(rec.Phone.Str(), rec.Comment.Str()));
  }
  platform::CheckedClose(file);

  if (full) {
    static_assert(tv::TCollection::MaxCollectionSize == 16380, "the message names the limit");
    tv::MessageBox("Записная книжка слишком велика: загружены первые 16380 записей"_cp,
                   tv::mfError | tv::mfOKButton);
  }
  return book;
}

bool SaveBook(const TBookCollection& book) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(book.Count()) * sizeof(TBookRec));
  book.ForEach([&bytes](tv::TObject* item) {
    const auto* entry = static_cast<const TBookEntry*>(item);
    TBookRec rec;
    rec.Phone.Assign(entry->Phone);
    rec.Comment.Assign(entry->Comment);
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  });

  if (platform::ReplaceFile(BookFileName, bytes).Code != platform::kIoOk) {
    tv::MessageBoxRect(tv::TRect(17, 8, 60, 15), CannotOpenText(),
                       tv::mfError | tv::mfOKButton);
    return false;
  }
  BookModified = false;
  return true;
}

}  // namespace kalmir
