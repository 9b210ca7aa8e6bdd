// A call sink for tests and fuzz targets: it only appends, as a program without windows would,
// and counts how often it was told.
#pragma once

#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_sink.h"

namespace kalmir::testing {

class TAppendingSink : public TCallSink {
 public:
  void AppendCalls(const std::vector<TCallRecord>& calls) override {
    CallLogFile.AppendRecords(calls);
    ++Told;
  }

  int Told = 0;
};

}  // namespace kalmir::testing
