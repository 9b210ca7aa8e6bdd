#include "views/phonebook/book_load_save.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "models/phonebook/book_file.h"
#include "platform/console.h"
#include "platform/terminal_restore.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/geometry.h"

namespace kalmir {

using namespace tv::literals;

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
  TBookRead outcome;
  TBookCollection* book = ReadBook(outcome);
  switch (outcome) {
    case TBookRead::CannotOpen:
      StopLoading(CannotOpenText());
    case TBookRead::CannotRead:
      StopLoading("Ошибка чтения"_cp);
    case TBookRead::FirstPart:
      static_assert(tv::TCollection::MaxCollectionSize == 16380, "the message names the limit");
      tv::MessageBox("Записная книжка слишком велика: загружены первые 16380 записей"_cp,
                     tv::mfError | tv::mfOKButton);
      break;
    case TBookRead::Whole:
      break;
  }
  return book;
}

bool SaveBook(const TBookCollection& book) {
  if (WriteBook(book)) return true;
  tv::MessageBoxRect(tv::TRect(17, 8, 60, 15), CannotOpenText(), tv::mfError | tv::mfOKButton);
  return false;
}

}  // namespace kalmir
