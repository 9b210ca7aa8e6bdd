// Where the calls that the unit link finds new go: the one interface between the decoder of
// the unit's memory and whoever keeps and shows the call log. The programs' sink is the call
// feed (call_feed.h); tests append with a sink of their own (testing_call_sink.h).
//
// AppendCalls is called once for every decoded image, also when no call is new, with the new
// calls oldest first. It appends them to CallLogFile in that order and then tells whoever
// shows or passes on the log. What a failing append does is the sink's to say.
#pragma once

#include <vector>

#include "models/calllog/call_record.h"

namespace kalmir {

class TCallSink {
 public:
  virtual ~TCallSink() = default;
  virtual void AppendCalls(const std::vector<TCallRecord>& calls) = 0;
};

}  // namespace kalmir
