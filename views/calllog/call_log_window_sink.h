// The call sink of the terminal program: the new calls the unit link found go to the end of
// the call log file, and the call log window is brought up to date. The window is found by the
// broadcast cmFindCallLog; when it answers, its view's limit becomes 78 columns by the record
// count, its vertical bar goes to the end, which scrolls the view there, and the view is
// redrawn. When no window answers, the calls are appended all the same.
//
// When they cannot be written (a full disk), none of them stays in the file, an error box
// says so (or, when the owner asked for it, whoever it named: OnFailed), and the program goes
// on: the unit still holds the calls, and the next fetch finds them new again.
//
// Calls that are in the file are then told to whoever passes them on (the outlets), after the
// window: never a call that could not be written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "models/calllog/call_sink.h"

namespace kalmir {

class TCallLogWindowSink : public TCallSink {
 public:
  using TAppended = std::function<void(const std::vector<TCallRecord>& calls)>;
  // The text (cp866) of the error box of an append that failed.
  using TFailed = std::function<void(const std::string& message)>;

  void AppendCalls(const std::vector<TCallRecord>& calls) override;
  void OnAppended(TAppended appended) { Appended_ = std::move(appended); }
  // The message of a failed append goes to failed instead of a box of the sink's own: for an
  // owner that shows it later, outside the download that appended.
  void OnFailed(TFailed failed) { Failed_ = std::move(failed); }

 private:
  TAppended Appended_;
  TFailed Failed_;
};

// The second half of AppendCalls alone: the call log window brought to the end of the log as
// the file now holds it, for calls another process (the service) appended.
void ShowCallLogEnd();

}  // namespace kalmir
