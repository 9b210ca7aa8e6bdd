// How a call of the log is told to other programs: the outlets' neutral value of a call of the
// feed (each outlet writes its own payload from it) and the NCID feed's start-up call log read
// from the end of KALMIR.OPS. Fields are the stored cp866 bytes; every text made here is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/call_date.h"
#include "formats/call_fields.h"
#include "models/calllog/call_feed.h"
#include "models/calllog/call_record.h"
#include "outlets/outlet_call.h"

namespace kalmir {

// The call as formats/ takes it; the views point into call and commentCp866 (an empty comment
// is none), so both must outlive the result.
TCallFields CallFieldsOf(const TCallRecord& call, std::string_view commentCp866,
                         std::string_view line);

// The outlets' value of a call the feed brought, told on today, from the log of that stamp.
TOutletCall OutletCallOf(const TFedCall& call, TLocalDate today, std::uint64_t logStamp);

// The start stamp of the call log file at path: its birth time in nanoseconds since 1970 where
// the file system keeps one, else its inode number; 0 when it cannot be asked. It stays the
// same while the log is appended to and changes when the log is made afresh (kalmir-setup
// after the file was removed), which lets a reader of the calls' ids tell the two logs apart.
std::uint64_t CallLogStamp(const std::string& path);

// The last maxLines calls of the call log file (the records before kFirstCallRecord never
// among them) as CIDLOG: lines without line ends, oldest first, each with its comment.
// A log that cannot be read gives what was read before the failure.
using TCommentLookup = std::function<std::string(std::string_view number)>;
// callLog is the path of the call log file (the data folder's).
std::vector<std::string> CallLogLines(const std::string& callLog, std::size_t maxLines,
                                      std::string_view line, const TCommentLookup& commentFor,
                                      TLocalDate today);

}  // namespace kalmir
