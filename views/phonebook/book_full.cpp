#include "views/phonebook/book_full.h"

#include <string>

#include "tv/base/collection.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"

namespace kalmir {

void ReportBookFull(std::string_view what) {
  using namespace tv::literals;
  static_assert(tv::TCollection::MaxCollectionSize == 16380, "the message names the limit");
  std::string text("Записная книжка заполнена (16380 записей): "_cp);
  text += what;
  tv::MessageBox(text, tv::mfError | tv::mfOKButton);
}

}  // namespace kalmir
