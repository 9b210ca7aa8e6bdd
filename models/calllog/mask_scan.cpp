#include "models/calllog/mask_scan.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/match_mask.h"

namespace kalmir {

TMaskScanCount ScanByMask(std::string_view mask, const std::function<bool(TCallRecNo)>& list,
                          std::size_t blockRecords) {
  TMaskScanCount count;
  bool listing = true;
  const TCallRecNo end = CallLogFile.RecordCount();
  constexpr auto kMostRecords = static_cast<std::size_t>(std::numeric_limits<TCallRecNo>::max());
  const auto blockSize =
      static_cast<TCallRecNo>(std::clamp<std::size_t>(blockRecords, 1, kMostRecords));
  std::vector<TCallRecord> block;
  for (TCallRecNo first = kFirstCallRecord; first < end;) {
    const TCallRecNo n = std::min(blockSize, end - first);
    block.resize(static_cast<std::size_t>(n));
    CallLogFile.ReadRecords(first, block);
    for (TCallRecNo i = 0; i < n; ++i) {
      if (!MatchMask(block[static_cast<std::size_t>(i)].Number.View(), mask)) continue;
      ++count.Fitting;
      if (!listing) continue;
      listing = list(first + i);
      if (listing) ++count.Listed;
    }
    first += n;
  }
  return count;
}

}  // namespace kalmir
