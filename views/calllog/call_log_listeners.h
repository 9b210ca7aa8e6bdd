// The terminal program's listeners of the call feed (models/calllog/call_feed.h).
//
// TCallLogWindowRefresh brings the call log window up to date after every download that
// appended, also one with no new call: the window is found by the broadcast cmFindCallLog;
// when it answers, its view's limit becomes 78 columns by the record count, its vertical bar
// goes to the end, which scrolls the view there, and the view is redrawn. Without a window
// nothing happens; the calls are in the file all the same.
//
// TAppendFailureBox tells of an append that failed (a full disk): none of the calls stayed in
// the file, an error box says so (or, when the owner asked for it, whoever it named: OnFailed),
// and the program goes on: the unit still holds the calls, and the next fetch finds them new
// again.
#pragma once

#include <functional>
#include <string>

#include "models/calllog/call_feed.h"

namespace kalmir {

class TCallLogWindowRefresh : public TCallListener {
 public:
  void DownloadEnded(const TCallBatch& batch) override;
};

class TAppendFailureBox : public TCallListener {
 public:
  // The text (cp866) of the error box of an append that failed.
  using TFailed = std::function<void(const std::string& message)>;

  void DownloadEnded(const TCallBatch& batch) override;
  // The message goes to failed instead of a box of its own: for an owner that shows it later,
  // outside the download that appended.
  void OnFailed(TFailed failed) { Failed_ = std::move(failed); }

 private:
  TFailed Failed_;
};

// The box's text for the kIo number of the failed append.
std::string AppendFailureText(int error);

// The window brought to the end of the log as the file now holds it: after a download, and for
// calls another process (the service) appended.
void ShowCallLogEnd();

}  // namespace kalmir
