#include "service/service_call_sink.h"

#include <algorithm>
#include <string>

#include "models/calllog/call_log_file.h"
#include "platform/runtime/run_error.h"
#include "service/new_call_line.h"

namespace kalmir {

void TServiceCallSink::AppendCalls(const std::vector<TCallRecord>& calls) {
  LastCount_ = static_cast<int>(calls.size());
  LastFailed_ = false;
  if (const int error = CallLogFile.AppendWhole(calls); error != platform::kIoOk) {
    LastFailed_ = true;
    const std::string what =
        calls.size() == 1 ? "1 new call" : std::to_string(calls.size()) + " new calls";
    Log_.Fault("cannot append " + what + " to " + std::string(kCallLogFileName) + ": " +
               platform::IoErrorText(error) +
               "; they stay in the unit and are fetched again at its next announcement");
    return;
  }
  // Oldest first: the live ones are at the end.
  const std::size_t late = calls.size() - std::min(calls.size(), LiveNewest_);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const TCallRecord& call = calls[i];
    const std::string comment = Names_.CommentFor(call.Number.View());
    Log_.Info(NewCallLine(call, comment, i < late));
    if (Appended_) Appended_(call, comment, i < late);
  }
}

}  // namespace kalmir
