#include "models/calllog/match_mask.h"

namespace kalmir {

bool MatchMask(std::string_view number, std::string_view mask) {
  const std::size_t compared = number.size() < mask.size() ? number.size() : mask.size();
  for (std::size_t k = 0; k < compared; ++k)
    if (mask[k] != '-' && mask[k] != number[k]) return false;
  return true;
}

}  // namespace kalmir
