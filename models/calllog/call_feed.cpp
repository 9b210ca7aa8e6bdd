#include "models/calllog/call_feed.h"

#include <algorithm>

#include "models/calllog/call_log_file.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

void TCallFeed::Forget(TCallListener& listener) { std::erase(Listeners_, &listener); }

void TCallFeed::AppendCalls(const std::vector<TCallRecord>& calls) {
  TCallBatch batch;
  if (const int error = CallLogFile.AppendWhole(calls); error != platform::kIoOk) {
    batch.Unwritten = calls.size();
    batch.Error = error;
  } else {
    // The appended records are the last ones now; oldest first, so the live ones are at the
    // end.
    const TCallRecNo first = CallLogFile.RecordCount() - static_cast<TCallRecNo>(calls.size());
    const std::size_t late = calls.size() - std::min(calls.size(), LiveNewest_);
    batch.Calls.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      TFedCall& call = batch.Calls.emplace_back();
      call.Record = calls[i];
      call.RecNo = first + static_cast<TCallRecNo>(i);
      if (Names_) call.Comment = Names_(calls[i].Number.View());
      call.Late = i < late;
    }
  }
  Last_ = std::move(batch);
  // A listener may Forget itself or another while told.
  const std::vector<TCallListener*> listeners = Listeners_;
  for (TCallListener* listener : listeners) {
    if (std::find(Listeners_.begin(), Listeners_.end(), listener) != Listeners_.end())
      listener->DownloadEnded(Last_);
  }
}

}  // namespace kalmir
