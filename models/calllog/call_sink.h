// Where the calls that the unit link finds new go: the one interface between the decoder of
// the unit's memory and whoever keeps and shows the call log. The terminal program's call log
// window implements it (views/calllog/call_log_window_sink.h); a program without a screen
// implements it with its own way of telling.
//
// AppendCalls is called once for every decoded image, also when no call is new, with the new
// calls oldest first. It appends them to CallLogFile in that order and then tells whoever
// shows or passes on the log. What a failing append does is the sink's to say; the terminal
// program's reports it and goes on.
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
