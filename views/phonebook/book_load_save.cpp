#include "views/phonebook/book_load_save.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "models/phonebook/book_file.h"
#include "models/phonebook/book_merge.h"
#include "platform/files/replace_file.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"
#include "platform/runtime/terminal_restore.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/desktop.h"
#include "tv/core/geometry.h"
#include "tv/core/program.h"
#include "views/phonebook/book_view.h"
#include "vocabulary/commands.h"

namespace kalmir {

using namespace tv::literals;

namespace {

std::string CannotOpenText(const std::string& name) {
  return std::string("Не могу открыть файл "_cp) + name + " !!!";
}

[[noreturn]] void StopLoading(std::string_view message, bool missing) {
  tv::MessageBox(message, tv::mfError | tv::mfOKButton);
  platform::RestoreTerminal();
  if (missing) platform::WriteMissingFileHint();
  std::exit(platform::kExitFileMissing);
}

// A box with room for a long file name: 60 columns, centred on the desktop.
uint16_t WideBox(const std::string& text, uint16_t flags) {
  const tv::TPoint size = tv::Desktop ? tv::Desktop->Size : tv::TPoint{80, 23};
  const int x = (size.X - 60) / 2;
  const int y = (size.Y - 10) / 2;
  return tv::MessageBoxRect(tv::TRect(x, y, x + 60, y + 10), text, flags);
}

bool Confirmed(const std::string& question) {
  return WideBox(question, tv::mfConfirmation | tv::mfYesButton | tv::mfNoButton) == tv::cmYes;
}

// The phone book as this program last read or wrote its file, as its digest: what both sides
// of a merge began from. Empty before the first read (every entry of a changed file then
// counts as theirs).
TBookDigest KnownBook;

void KnowBook(const TBookCollection& book) { KnownBook = TBookDigest(book); }

TBookView* ShownBookView() {
  return dynamic_cast<TBookView*>(
      tv::Message(tv::Desktop, tv::evBroadcast, cmFindBookView, nullptr));
}

void ReportFirstPart(const TBookFile& file) {
  static_assert(tv::TCollection::MaxCollectionSize == 16380, "the message names the limit");
  tv::MessageBox(std::string("Записная книжка слишком велика: загружены первые 16380 "
                             "записей, ещё "_cp) +
                     std::to_string(file.RecordsLeftOut) +
                     std::string(" записей файла не загружены"_cp),
                 tv::mfError | tv::mfOKButton);
}

// Merges the changed file into book, on the user's word; false when the user said No. A file
// that cannot be read is asked about as a file to write over.
bool MergeChangedFile(const TBookFileName& file, TBookCollection& book,
                      std::unique_ptr<TMergeCounts>& merged) {
  TBookRead outcome;
  std::unique_ptr<TBookCollection> theirs(ReadBookFrom(file, outcome));
  std::string question("Файл "_cp);
  question += file.Name;
  if (!theirs) {
    question += " изменён другой программой после того, как был прочитан. Записать поверх него?"_cp;
    return Confirmed(question);
  }
  question +=
      " изменён другой программой после того, как был прочитан. Объединить его "
      "записи с записной книжкой и записать?"_cp;
  if (!Confirmed(question)) return false;
  TBookView* view = ShownBookView();
  const std::string phone = view && view->Book == &book ? view->CursorPhone() : std::string();
  merged = std::make_unique<TMergeCounts>(MergeChangedBook(book, KnownBook, *theirs));
  if (merged->Changed()) BookModified = true;
  if (view && view->Book == &book) view->FollowChange(phone);
  return true;
}

void ReportMerge(const std::string& name, const TMergeCounts& counts) {
  std::string text("Записная книжка объединена с файлом "_cp);
  text += name;
  const auto count = [&text](std::string_view what, int n) {
    text += what;
    text += std::to_string(n);
  };
  count(": добавлено "_cp, counts.Added);
  count(", заменено "_cp, counts.Replaced);
  count(", удалено "_cp, counts.Removed);
  count(", оставлено своих "_cp, counts.KeptOther);
  if (counts.Full > 0) count(", не поместилось "_cp, counts.Full);
  text += ".";
  WideBox(text, tv::mfInformation | tv::mfOKButton);
}

}  // namespace

TBookCollection* LoadBook(TBookFile& file) {
  TBookRead outcome;
  TBookCollection* book = ReadBook(file, outcome);
  switch (outcome) {
    case TBookRead::CannotOpen:
      StopLoading(CannotOpenText(file.Name), !platform::StampOf(file.Name).Exists);
    case TBookRead::CannotRead:
      StopLoading("Ошибка чтения"_cp, false);
    case TBookRead::FirstPart:
      ReportFirstPart(file);
      break;
    case TBookRead::Whole:
      break;
  }
  KnowBook(*book);
  return book;
}

bool SaveBook(TBookFile& file, TBookCollection& book) {
  if (file.RecordsLeftOut > 0) {
    std::string question("Записная книжка загружена не вся: "_cp);
    question += std::to_string(file.RecordsLeftOut);
    question += " записей файла "_cp;
    question += file.Name;
    question += " при записи пропадут. Записать?"_cp;
    if (!Confirmed(question)) return false;
  }
  std::unique_ptr<TMergeCounts> merged;
  if (BookChangedOnDisk(file) && !MergeChangedFile(file, book, merged)) return false;
  if (WriteBook(file, book)) {
    KnowBook(book);
    if (merged) ReportMerge(file.Name, *merged);
    return true;
  }
  tv::MessageBoxRect(tv::TRect(17, 8, 60, 15), CannotOpenText(file.Name),
                     tv::mfError | tv::mfOKButton);
  return false;
}

TBookOnDisk FollowBookFile(TBookFile& file) {
  if (!BookChangedOnDisk(file)) return TBookOnDisk::AsKnown;
  if (BookModified) return TBookOnDisk::EditsPending;
  TBookView* view = ShownBookView();
  if (!view) return TBookOnDisk::AsKnown;
  // Read-only: reading the file back is no save, and a book the user may not write is shown
  // all the same.
  TBookRead outcome;
  TBookCollection* book = ReadBook(file, outcome, TBookAccess::ReadOnly);
  if (!book) return TBookOnDisk::Unreadable;
  KnowBook(*book);
  view->TakeBook(book);
  if (outcome == TBookRead::FirstPart) ReportFirstPart(file);
  return TBookOnDisk::ReadAgain;
}

void TellBookChangedUnderEdits(const TBookFileName& file) {
  std::string text("Файл "_cp);
  text += file.Name;
  text +=
      " изменён другой программой. В записной книжке есть несохранённые изменения: они "
      "остаются, а при записи (F2) книжка будет объединена с файлом."_cp;
  WideBox(text, tv::mfInformation | tv::mfOKButton);
}

bool OfferFreshBook(const std::string& name) {
  if (platform::StampOf(name).Exists) return true;
  std::string question("Файла записной книжки "_cp);
  question += name;
  question += " нет. Создать пустую записную книжку?"_cp;
  if (!Confirmed(question)) return false;
  if (CreateFreshBook(name) == platform::kIoOk) return true;
  tv::MessageBox(CannotOpenText(name), tv::mfError | tv::mfOKButton);
  return false;
}

}  // namespace kalmir
