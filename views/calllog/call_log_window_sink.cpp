#include "views/calllog/call_log_window_sink.h"

#include <string>

#include "models/calllog/call_log_file.h"
#include "platform/runtime/run_error.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"
#include "vocabulary/commands.h"

namespace kalmir {

void TCallLogWindowSink::AppendCalls(const std::vector<TCallRecord>& calls) {
  if (const int rc = CallLogFile.AppendWhole(calls); rc != platform::kIoOk) {
    using namespace tv::literals;
    std::string text("Не могу записать звонки в KALMIR.OPS: "_cp);
    if (rc == platform::kIoWriteError) {
      text += "нет места на диске"_cp;
    } else {
      text += "ошибка "_cp;
      text += std::to_string(rc);
    }
    text += ". Они остались в памяти АОНа."_cp;
    if (Failed_)
      Failed_(text);
    else
      tv::MessageBox(text, tv::mfError | tv::mfOKButton);
    return;
  }
  ShowCallLogEnd();
  if (Appended_ && !calls.empty()) Appended_(calls);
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
