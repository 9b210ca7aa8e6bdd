// Code page 866 is the one character set inside the program (text/cp866.h holds its table
// and the runtime conversions). Source literals are UTF-8 and are turned into cp866 once, at
// compile time, by the _cp literal:
//
//   using namespace tv::literals;
//   std::string title = "Записная книжка"_cp;
//
// Only the terminal backend and console output convert back (text::Utf8FromCp866, or iconv
// for other terminal charsets).
#pragma once

#include "text/cp866.h"

namespace tv::literals {
using namespace text::literals;
}  // namespace tv::literals
