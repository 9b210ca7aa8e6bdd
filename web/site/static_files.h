// The page's one style sheet and one script, built into the program from web/site/static/ so
// that no file outside the program is ever served.
#pragma once

#include <string_view>

namespace kalmir {

extern const std::string_view kKalmirCss;
extern const std::string_view kKalmirJs;

}  // namespace kalmir
