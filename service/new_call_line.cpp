#include "service/new_call_line.h"

#include "formats/call_date.h"
#include "models/calllog/call_log_file.h"
#include "outlets/calls/call_texts.h"
#include "platform/runtime/run_error.h"
#include "text/cp866.h"

namespace kalmir {

namespace {

std::string Digits(std::string_view field, char separator) {
  const TStoredDigits d = StoredDigits(field, separator);
  return std::string(d.First, 2) + separator + std::string(d.Second, 2);
}

}  // namespace

std::string NewCallLine(const TCallRecord& call, std::string_view commentCp866, bool late) {
  std::string line = "new call " + text::Utf8FromCp866(call.Number.View());
  if (auto name = NameOf(CallFieldsOf(call, commentCp866, "-")))
    line += " " + text::Utf8FromCp866(*name);
  line += " " + Digits(call.Date.View(), '.') + " " + Digits(call.Time.View(), ':');
  if (late) line += " (late)";
  return line;
}

void TNewCallLog::DownloadEnded(const TCallBatch& batch) {
  if (batch.Failed()) {
    const std::string what =
        batch.Unwritten == 1 ? "1 new call" : std::to_string(batch.Unwritten) + " new calls";
    Log_.Fault("cannot append " + what + " to " + std::string(kCallLogFileName) + ": " +
               platform::IoErrorText(batch.Error) +
               "; they stay in the unit and are fetched again at its next announcement");
    return;
  }
  for (const TFedCall& call : batch.Calls)
    Log_.Info(NewCallLine(call.Record, call.Comment, call.Late));
}

}  // namespace kalmir
