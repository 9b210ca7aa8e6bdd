#include "exchange/text_bar.h"

#include <algorithm>
#include <cmath>

namespace kalmir {

namespace {

// U+2588 full block, then U+2589..U+258F for seven eighths down to one eighth.
constexpr const char* kEighths[8] = {"",       "\u258F", "\u258E", "\u258D",
                                     "\u258C", "\u258B", "\u258A", "\u2589"};
constexpr const char* kFull = "\u2588";

}  // namespace

void AppendTextBar(std::string& out, double share, int width, bool unicode, bool pad) {
  if (!(share > 0)) share = 0;  // NaN too
  share = std::min(share, 1.0);
  int cells = 0;
  if (unicode) {
    const long eighths = std::lround(share * width * 8);
    for (long i = 0; i < eighths / 8; ++i) out += kFull;
    cells = static_cast<int>(eighths / 8);
    if (eighths % 8) {
      out += kEighths[eighths % 8];
      ++cells;
    }
  } else {
    cells = static_cast<int>(std::lround(share * width));
    out.append(static_cast<std::size_t>(cells), '#');
  }
  if (pad && cells < width) out.append(static_cast<std::size_t>(width - cells), ' ');
}

}  // namespace kalmir
