// TCallLogWindow: the desktop window "Приходящие звонки" around the call log view and its
// vertical scroll bar. Made once at start-up and never closed by the user (no close icon,
// cmClose is refused); it can be moved, resized and zoomed. The desktop destroys it at the
// end of the run, and with it the view, which closes the call log file.
//
// Others find it by broadcast: cmFindCallLog always answers with this window, and
// cmFindFrontWindow answers with whichever of the program's windows is in front, because
// the desktop hands a broadcast to its windows front to back.
#pragma once

#include <string>
#include <string_view>

#include "models/calllog/call_log_file.h"
#include "tv/core/window.h"

namespace kalmir {

class TCallLogView;

class TCallLogWindow : public tv::TWindow {
 public:
  // title is cp866 text; log is the call log file its view opens.
  // readOnlyIfRefused: as OpenCallLog takes it.
  TCallLogWindow(const tv::TRect& bounds, std::string title, int number,
                 std::string_view log = kCallLogFileName, bool readOnlyIfRefused = false);

  void HandleEvent(tv::TEvent& event) override;

  TCallLogView* LogView = nullptr;
};

}  // namespace kalmir
