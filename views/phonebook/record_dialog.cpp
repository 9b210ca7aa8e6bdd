#include "views/phonebook/record_dialog.h"

#include <memory>
#include <string>

#include "tv/base/cp866.h"
#include "tv/controls/button.h"
#include "tv/controls/label.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "vocabulary/phone_input_line.h"
#include "vocabulary/right_click_dialog.h"

namespace kalmir {

using namespace tv::literals;

bool RecordDialog(TBookRec& rec, std::string_view title) {
  auto dialog = std::make_unique<TRightClickDialog>(tv::TRect(10, 9, 70, 17), std::string(title));
  // The data record is the number's field followed by the comment's: insertion order.
  auto* phone = new TPhoneInputLine(tv::TRect(3, 3, 12, 4), 7, PhoneChars());
  dialog->Insert(phone);
  auto* comment = new tv::TInputLine(tv::TRect(16, 3, 57, 4), 39);
  dialog->Insert(comment);
  dialog->Insert(new tv::TLabel(tv::TRect(2, 2, 10, 3), std::string("Телефон"_cp), phone));
  dialog->Insert(new tv::TLabel(tv::TRect(15, 2, 26, 3), std::string("Примечание"_cp), comment));
  dialog->Insert(new tv::TButton(tv::TRect(8, 5, 18, 7), "~O~K", tv::cmOK, tv::bfDefault));
  dialog->Insert(new tv::TButton(tv::TRect(21, 5, 31, 7), "Cancel", tv::cmCancel, tv::bfNormal));

  static_assert(sizeof(TBookRec) == 8 + 40, "the two fields as the input lines carry them");
  dialog->SetData(&rec);
  if (tv::Desktop->ExecView(dialog.get()) == tv::cmCancel) return false;

  TBookRec result;
  dialog->GetData(&result);
  std::string number = result.Phone.Str();
  if (number.size() < 7) number.resize(7, ' ');
  rec.Phone.Assign(number);
  rec.Comment.Assign(result.Comment.Size() == 0 ? std::string_view(" ") : result.Comment.View());
  return true;
}

}  // namespace kalmir
