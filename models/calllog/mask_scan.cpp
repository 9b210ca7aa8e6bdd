#include "models/calllog/mask_scan.h"

#include <cstdint>
#include <limits>
#include <span>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_log_pass.h"
#include "models/calllog/match_mask.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

TMaskScanCount ScanByMask(std::string_view mask, const std::function<bool(TCallRecNo)>& list,
                          std::size_t blockRecords) {
  TMaskScanCount count;
  bool listing = true;
  TCallLogPass pass;
  platform::CheckIo(pass.Start(CallLogFile, blockRecords));
  std::span<const TCallRecord> block;
  std::int64_t firstCall = 0;
  for (;;) {
    platform::CheckIo(pass.Next(block, firstCall));
    if (block.empty()) break;
    for (std::size_t i = 0; i < block.size(); ++i) {
      // Past two thousand million calls the records beyond stay out of reach, as in the
      // window.
      const std::int64_t recNo = firstCall + 1 + static_cast<std::int64_t>(i);
      if (recNo >= std::numeric_limits<TCallRecNo>::max()) return count;
      if (!MatchMask(block[i].Number.View(), mask)) continue;
      ++count.Fitting;
      if (!listing) continue;
      listing = list(static_cast<TCallRecNo>(recNo));
      if (listing) ++count.Listed;
    }
  }
  return count;
}

}  // namespace kalmir
