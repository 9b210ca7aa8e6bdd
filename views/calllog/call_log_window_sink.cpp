#include "views/calllog/call_log_window_sink.h"

#include "models/calllog/call_log_file.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"
#include "vocabulary/commands.h"

namespace kalmir {

void TCallLogWindowSink::AppendCalls(const std::vector<TCallRecord>& calls) {
  CallLogFile.AppendRecords(calls);
  ShowCallLogEnd();
}

void ShowCallLogEnd() {
  auto* window = dynamic_cast<TCallLogWindow*>(
      tv::Message(tv::Desktop, tv::evBroadcast, cmFindCallLog, nullptr));
  if (!window || !window->LogView) return;
  TCallLogView* view = window->LogView;
  const TCallRecNo count = CallLogFile.RecordCount();
  view->SetLimit(kCallLogWidth, count);
  if (view->VScrollBar) view->VScrollBar->SetValue(count);
  view->DrawView();
}

}  // namespace kalmir
