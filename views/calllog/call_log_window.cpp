#include "views/calllog/call_log_window.h"

#include <utility>

#include "views/calllog/call_log_view.h"
#include "vocabulary/commands.h"

namespace kalmir {

TCallLogWindow::TCallLogWindow(const tv::TRect& bounds, std::string title, int number,
                               std::string_view log, bool readOnlyIfRefused)
    : tv::TWindow(bounds, std::move(title), number) {
  Flags &= static_cast<uint8_t>(~tv::wfClose);
  tv::TRect interior = GetExtent();
  interior.Grow(-1, -1);
  // The bar sees the keys after the view: those the view leaves scroll the list.
  tv::TScrollBar* bar = StandardScrollBar(tv::sbVertical | tv::sbHandleKeyboard);
  LogView = new TCallLogView(interior, bar, log, readOnlyIfRefused);
  LogView->HelpCtx = hcCallLogView;
  Insert(LogView);
}

void TCallLogWindow::HandleEvent(tv::TEvent& event) {
  tv::TWindow::HandleEvent(event);
  if ((event.What & tv::evBroadcast) &&
      (event.Command == cmFindCallLog || event.Command == cmFindFrontWindow))
    ClearEvent(event);
}

}  // namespace kalmir
