#include "service/service_call_sink.h"

#include <string>

#include "models/calllog/call_log_file.h"
#include "platform/run_error.h"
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
  for (const TCallRecord& call : calls) {
    const std::string comment = Names_.CommentFor(call.Number.View());
    Log_.Info(NewCallLine(call, comment));
    if (Appended_) Appended_(call, comment);
  }
}

}  // namespace kalmir
