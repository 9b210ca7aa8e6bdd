// The scan of the search by mask: which calls of the log fit a mask, by MatchMask's rule
// (models/calllog/match_mask.h), in record order.
//
// The log is read from its first call (kFirstCallRecord) to the record count it has when the
// scan starts, a block of many records per positioned read (call_log_pass.h), and matched where it
// lies in the block: nothing is allocated per record. The count is asked once, at the start, so
// calls appended while a scan runs are left to the next one; nothing read is kept from one scan to
// the next.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "models/calllog/call_record.h"

namespace kalmir {

// The records one read of the scan takes: 4096 records, 88 KiB.
inline constexpr std::size_t kMaskScanBlock = 4096;

struct TMaskScanCount {
  TCallRecNo Fitting = 0;  // calls whose number fits the mask
  TCallRecNo Listed = 0;   // of them, those the list took
};

// Hands the record number of every fitting call of CallLogFile, in record order, to list
// until list answers false (it is full: the call it was handed is not in it); the calls that
// fit after that are only counted. blockRecords (at least 1) is the size of one read.
TMaskScanCount ScanByMask(std::string_view mask, const std::function<bool(TCallRecNo)>& list,
                          std::size_t blockRecords = kMaskScanBlock);

}  // namespace kalmir
