// The record dialog: one phone book record, number and comment, edited under the caller's
// title ("Новая запись", "Редактирование", "Ввод комментария").
//
// The number field takes "-" and digits, at most 7, and must not be empty on OK; the comment
// takes any character, at most 39. The dialog opens with "Cancel" focused (the last control
// that takes the focus); Tab then goes number, comment, OK, Cancel. Esc, the close icon and
// a right press that no control takes cancel it. It runs modally on the desktop.
#pragma once

#include <string_view>

#include "models/phonebook/book_record.h"

namespace kalmir {

// Shows rec and lets the user change it. True when confirmed: rec then holds the result,
// the number padded with spaces to 7 characters and an empty comment turned into " ". False
// when cancelled; rec is then left as it came. title is cp866.
bool RecordDialog(TBookRec& rec, std::string_view title);

}  // namespace kalmir
