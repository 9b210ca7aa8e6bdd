// The service's log lines of a download's calls: "new call ..." for each call appended to the
// log, and the one fault line of an append that failed.
#pragma once

#include <string>
#include <string_view>

#include "models/calllog/call_feed.h"
#include "models/calllog/call_record.h"
#include "service/service_log.h"

namespace kalmir {

// "new call 1234567 Иванов 24.12 10:31": the number as stored, the comment (cp866) when the
// book has one, the day and month and the time in two digits each, and " (late)" for a call
// made while nobody listened; UTF-8.
std::string NewCallLine(const TCallRecord& call, std::string_view commentCp866, bool late = false);

// A listener of the call feed that writes those lines to the service's log.
class TNewCallLog : public TCallListener {
 public:
  explicit TNewCallLog(const TServiceLog& log) : Log_(log) {}
  void DownloadEnded(const TCallBatch& batch) override;

 private:
  const TServiceLog& Log_;
};

}  // namespace kalmir
