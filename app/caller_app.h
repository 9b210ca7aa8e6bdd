// TCallerApp: the one application object. Its constructor is the whole start-up, in this
// order: open the settings file (before the screen is touched: a missing file is reported
// on the console), take over the screen with the menu bar and status line, read the
// settings, remove the temporary files that saves killed half-way left beside the settings
// and the phone book, create the phone book window and then the call log window (whose view
// looks the phone book up), program the serial port, drop one stale byte from it, and fetch
// the unit's memory once when auto-update is on. The event loop (Run) follows; shutdown is the
// framework's, the destructor of the windows closes the call log file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tv/base/collection.h"
#include "tv/controls/menu_view.h"
#include "tv/controls/status_line.h"
#include "tv/core/program.h"
#include "tv/core/screen.h"
#include "views/calllog/call_log_window_sink.h"

namespace tv {
class TWindow;
}

namespace kalmir {

class TServiceViewer;

class TCallerApp : public tv::TApplication {
 public:
  using TScreenFactory = std::function<std::unique_ptr<tv::TScreen>()>;
  // Start-up steps are reported to trace by name, for tests of their order.
  using TTrace = std::function<void(std::string_view step)>;

  // With a viewer, the program runs beside the service that owns the port
  // (app/service_viewer.h): the port is left alone and F4 asks the service. Not owned.
  explicit TCallerApp(TScreenFactory makeScreen, TTrace trace = {},
                      TServiceViewer* viewer = nullptr);
  ~TCallerApp() override;

  void GetEvent(tv::TEvent& event) override;
  tv::TPalette GetPalette() const override;
  void HandleEvent(tv::TEvent& event) override;
  void Idle() override;
  tv::TMenuView* InitMenuBar(tv::TRect r) override;
  tv::TStatusLine* InitStatusLine(tv::TRect r) override;
  std::vector<std::string> SmallScreenNotice(tv::TPoint has) const override;
  void WriteShellMsg() override;

  void CreateWindows();
  // The settings dialog; on OK the port is programmed again and the settings file rewritten.
  void EditSettings();
  // The About box, until the user closes it.
  void ShowAbout();
  // Fetches the unit's memory and decodes it (models/unitlink/download.h); false after a
  // failure, which has been reported in its message box (views/unitlink/download_report.h).
  bool Download();
  // Appends the new calls of ImageBytes to the call log and brings the call log window up to
  // date (models/unitlink/image_decoder.h, views/calllog/call_log_window_sink.h).
  void DecodeImage();

  bool DownloadBusy = false;
  tv::TWindow* BookWindow = nullptr;
  tv::TWindow* CallLogWindow = nullptr;
  // The bytes of the last image received from the unit: room for exactly one, never more.
  tv::TCollection* ImageBytes = nullptr;
  // Where the decoder's new calls go: the call log file and its window.
  TCallLogWindowSink CallSink;
  TServiceViewer* Viewer = nullptr;

 private:
  // Serves the help request that GetEvent fetched; the event is cleared when the help window
  // was shown.
  void ShowHelp(tv::TEvent& event);
  void Trace(std::string_view step) {
    if (Trace_) Trace_(step);
  }
  std::unique_ptr<tv::TScreen> Screen_;
  TTrace Trace_;
};

}  // namespace kalmir
