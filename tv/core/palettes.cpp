#include "tv/core/palettes.h"

#include <string>

namespace tv {

std::string_view AppPalette() {
  static const std::string palette = std::string(CAppColor) + std::string(CHelpColor);
  return palette;
}

}  // namespace tv
