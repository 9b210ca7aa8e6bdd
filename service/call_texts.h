// How a call of the log is told to others: the service's log line, what the outlets send
// (formats/ writes the NCID line and the JSON), and the NCID feed's start-up call log read from
// the end of KALMIR.OPS. Fields are the stored cp866 bytes; every text made here is UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/call_date.h"
#include "models/calllog/call_record.h"
#include "outlets/outlets.h"

namespace kalmir {

// "new call 1234567 Иванов 24.12 10:31": the number as stored, the comment when the book has
// one, the day and month and the time in two digits each.
std::string NewCallLine(const TCallRecord& call, std::string_view commentCp866);

// The outlets' view of a call; line is the configured line label.
TOutletCall MakeOutletCall(const TCallRecord& call, std::string_view commentCp866,
                           std::string_view line, TLocalDate today);

// The last maxLines calls of the call log file (the two leading placeholder records never
// among them) as CIDLOG: lines without line ends, oldest first, each with its comment.
// A log that cannot be read gives what was read before the failure.
using TCommentLookup = std::function<std::string(std::string_view number)>;
std::vector<std::string> CallLogLines(std::size_t maxLines, std::string_view line,
                                      const TCommentLookup& commentFor, TLocalDate today);

}  // namespace kalmir
