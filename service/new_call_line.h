// The service's log line of a call appended to the log.
#pragma once

#include <string>
#include <string_view>

#include "models/calllog/call_record.h"

namespace kalmir {

// "new call 1234567 Иванов 24.12 10:31": the number as stored, the comment (cp866) when the
// book has one, the day and month and the time in two digits each, and " (late)" for a call
// made while nobody listened; UTF-8.
std::string NewCallLine(const TCallRecord& call, std::string_view commentCp866, bool late = false);

}  // namespace kalmir
