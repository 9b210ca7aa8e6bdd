// The phone book at its capacity of 16380 numbers, as the user meets it: a number that cannot
// go in is never dropped without a word. The box says that the phone book is full and what
// was left out; the caller keeps whatever the user still has of it (the marks of numbers not
// transferred). Needs the application to be up.
#pragma once

#include <string_view>

namespace kalmir {

// "Записная книжка заполнена (16380 записей): " and what, in an error box with one OK button.
void ReportBookFull(std::string_view what);

}  // namespace kalmir
