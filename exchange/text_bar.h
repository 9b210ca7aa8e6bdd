// A horizontal bar of text cells for charts and progress: full blocks and one of the eighth
// blocks for the rest where the terminal shows Unicode ("█████▍"), '#' cells otherwise.
#pragma once

#include <string>

namespace kalmir {

// Appends a bar of share (0..1) of width cells, padded with spaces to width cells when pad.
void AppendTextBar(std::string& out, double share, int width, bool unicode, bool pad = true);

}  // namespace kalmir
