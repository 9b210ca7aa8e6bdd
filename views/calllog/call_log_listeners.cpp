#include "views/calllog/call_log_listeners.h"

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

void TCallLogWindowRefresh::DownloadEnded(const TCallBatch& batch) {
  if (!batch.Failed()) ShowCallLogEnd();
}

std::string AppendFailureText(int error) {
  using namespace tv::literals;
  std::string text("Не могу записать звонки в KALMIR.OPS: "_cp);
  if (error == platform::kIoWriteError) {
    text += "нет места на диске"_cp;
  } else {
    text += "ошибка "_cp;
    text += std::to_string(error);
  }
  text += ". Они остались в памяти АОНа."_cp;
  return text;
}

void TAppendFailureBox::DownloadEnded(const TCallBatch& batch) {
  if (!batch.Failed()) return;
  const std::string text = AppendFailureText(batch.Error);
  if (Failed_)
    Failed_(text);
  else
    tv::MessageBox(text, tv::mfError | tv::mfOKButton);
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
