#include "views/phonebook/book_load_save.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "models/phonebook/book_file.h"
#include "platform/console.h"
#include "platform/replace_file.h"
#include "platform/run_error.h"
#include "platform/terminal_restore.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/desktop.h"
#include "tv/core/geometry.h"
#include "tv/core/program.h"

namespace kalmir {

using namespace tv::literals;

namespace {

std::string CannotOpenText(const std::string& name = BookFileName) {
  return std::string("Не могу открыть файл "_cp) + name + " !!!";
}

[[noreturn]] void StopLoading(std::string_view message, bool missing) {
  tv::MessageBox(message, tv::mfError | tv::mfOKButton);
  platform::RestoreTerminal();
  if (missing) platform::WriteMissingFileHint();
  std::exit(platform::kExitFileMissing);
}

// A question with room for a long file name: 60 columns, centred on the desktop.
bool Confirmed(const std::string& question) {
  const tv::TPoint size = tv::Desktop ? tv::Desktop->Size : tv::TPoint{80, 23};
  const int x = (size.X - 60) / 2;
  const int y = (size.Y - 10) / 2;
  return tv::MessageBoxRect(tv::TRect(x, y, x + 60, y + 10), question,
                            tv::mfConfirmation | tv::mfYesButton | tv::mfNoButton) == tv::cmYes;
}

}  // namespace

TBookCollection* LoadBook() {
  TBookRead outcome;
  TBookCollection* book = ReadBook(outcome);
  switch (outcome) {
    case TBookRead::CannotOpen:
      StopLoading(CannotOpenText(), !platform::StampOf(BookFileName).Exists);
    case TBookRead::CannotRead:
      StopLoading("Ошибка чтения"_cp, false);
    case TBookRead::FirstPart:
      static_assert(tv::TCollection::MaxCollectionSize == 16380, "the message names the limit");
      tv::MessageBox(std::string("Записная книжка слишком велика: загружены первые 16380 "
                                 "записей, ещё "_cp) +
                         std::to_string(BookRecordsLeftOut) +
                         std::string(" записей файла не загружены"_cp),
                     tv::mfError | tv::mfOKButton);
      break;
    case TBookRead::Whole:
      break;
  }
  return book;
}

bool SaveBook(const TBookCollection& book) {
  if (BookRecordsLeftOut > 0) {
    std::string question("Записная книжка загружена не вся: "_cp);
    question += std::to_string(BookRecordsLeftOut);
    question += " записей файла "_cp;
    question += BookFileName;
    question += " при записи пропадут. Записать?"_cp;
    if (!Confirmed(question)) return false;
  }
  if (BookChangedOnDisk()) {
    std::string question("Файл "_cp);
    question += BookFileName;
    question += " изменён другой программой после того, как был прочитан. Записать поверх него?"_cp;
    if (!Confirmed(question)) return false;
  }
  if (WriteBook(book)) return true;
  tv::MessageBoxRect(tv::TRect(17, 8, 60, 15), CannotOpenText(), tv::mfError | tv::mfOKButton);
  return false;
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
