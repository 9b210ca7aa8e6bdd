// A call sink for tests and fuzz targets: it only appends, as a program without windows would,
// and counts how often it was told.
#pragma once

#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_sink.h"
#include "platform/runtime/run_error.h"

namespace kalmir::testing {

class TAppendingSink : public TCallSink {
 public:
  void AppendCalls(const std::vector<TCallRecord>& calls) override {
    // A failure is the run-time I/O stop: no test expects one.
    platform::CheckIo(CallLogFile.AppendWhole(calls));
    ++Told;
  }

  int Told = 0;
};

}  // namespace kalmir::testing
