// The one-line hints the status line shows for the highlighted menu entry or the focused
// view, by help context.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalmir {

// The hint (cp866) for a help context; empty for a context without one.
std::string_view HintText(uint16_t helpCtx);

}  // namespace kalmir
