// TCallerApp: the one application object. Its files are those of its data folder, Folder
// (models/datafolder/data_folder.h: the current folder), handed to each part that reads or
// writes them. Its constructor is the whole start-up, in this order: open the settings file
// (before the screen is touched: a missing file is reported on the console), take over the
// screen with the menu bar and status line, read the settings, remove the temporary files that
// saves killed half-way left beside the settings and the phone book, name the phone book the
// settings give and create its window and then the call log window (whose view looks the
// phone book up), offer the phone book's side file of an earlier run that was ended
// with changes unsaved (models/phonebook/book_side_file.h), read kalmir.conf for the outlets
// (app/terminal_outlets.h), program the serial port, drop one stale byte from it, say why when
// it has no line (views/unitlink/port_report.h), start the outlets when it has one, and fetch
// the unit's memory once when auto-update is on. With a viewer (app/log_viewer.h: beside a
// service, or in a folder with no unit) none of that is done: the port and the outlets are
// the service's or nobody's, and the call log file is watched instead. Either way the phone book
// file is watched, and followed when another program writes it (views/phonebook/book_follow.h). The
// event loop (Run) follows; the destructor ends the outlets, then the windows, which close the call
// log file.
//
// An end asked for from outside (platform/process/process_end.h: SIGHUP, SIGTERM, SIGINT, the
// terminal gone) is noticed at the next event the program fetches, wherever it is, and the
// run ends there in order (app/orderly_end.h). The process's event loop is the framework's
// (EventLoop()); the beep, the wait for a lost line to come back, the viewer's watch of the
// call log file and the outlets run on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "models/calllog/call_feed.h"
#include "models/datafolder/data_folder.h"
#include "models/unitlink/announcement_poll.h"
#include "platform/process/event_loop.h"
#include "tv/base/collection.h"
#include "tv/controls/menu_view.h"
#include "tv/controls/status_line.h"
#include "tv/core/program.h"
#include "tv/core/screen.h"
#include "views/calllog/call_log_listeners.h"

namespace tv {
class TWindow;
}

namespace kalmir {

class TBookFollower;
class TLogViewer;
class TTerminalOutlets;

class TCallerApp : public tv::TApplication {
 public:
  using TScreenFactory = std::function<std::unique_ptr<tv::TScreen>()>;
  // Start-up steps are reported to trace by name, for tests of their order.
  using TTrace = std::function<void(std::string_view step)>;

  // With a viewer, another process writes the call log (app/log_viewer.h): the port is left
  // alone and F4 is the viewer's. Not owned.
  explicit TCallerApp(TScreenFactory makeScreen, TTrace trace = {}, TLogViewer* viewer = nullptr);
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
  // failure, which has been reported in its message box (views/unitlink/download_report.h),
  // or is told by the one up already.
  bool Download();
  // Asks whether to load the phone book's side file, when there is one to offer: Yes makes
  // it the phone book in memory, changed and not yet saved; No leaves it and never asks again
  // for it.
  void OfferBookSideFile();
  // The phone book comment (cp866) the call log window shows for number, or empty.
  std::string BookCommentFor(std::string_view number) const;
  // Ends the outlets in order (app/terminal_outlets.h), when they run; at quit and at an end
  // from outside.
  void StopOutlets();

  // The files the program works on: those of the current folder, the book named once the
  // settings are read.
  TDataFolder Folder = DataFolderAt(".");
  bool DownloadBusy = false;
  tv::TWindow* BookWindow = nullptr;
  tv::TWindow* CallLogWindow = nullptr;
  // The bytes of the last image received from the unit: room for exactly one, never more.
  tv::TCollection* ImageBytes = nullptr;
  // Where the decoder's new calls go: the call log file, each named from the book in memory as
  // the window shows it, then the window, the full-disk box and (when they run) the outlets.
  TCallFeed CallFeed{[this](std::string_view number) { return BookCommentFor(number); }};
  TLogViewer* Viewer = nullptr;
  // Never a download inside another (models/unitlink/announcement_poll.h).
  TAnnouncements Announcements;

 private:
  // Serves the help request that GetEvent fetched; the event is cleared when the help window
  // was shown.
  void ShowHelp(tv::TEvent& event);
  void Trace(std::string_view step) {
    if (Trace_) Trace_(step);
  }
  // Tells why the port of the settings has no line, when it has none.
  void ReportPort();
  // While the line is lost, a wake-up a second so the idle pass looks for it again.
  void KeepLookingForLostLine();
  std::unique_ptr<tv::TScreen> Screen_;
  TTrace Trace_;
  platform::TEventLoop::THandle EndWatch_ = 0;
  platform::TEventLoop::THandle LostLineTimer_ = 0;
  TCallLogWindowRefresh WindowRefresh_;
  TAppendFailureBox FailureBox_;
  // Not with a viewer: the service feeds the outlets then, or there are no new calls to feed.
  std::unique_ptr<TTerminalOutlets> Outlets_;
  std::unique_ptr<TBookFollower> BookFollower_;
  // The message of the download under way whose calls could not be written, for its report.
  std::string AppendFailure_;
};

}  // namespace kalmir
