#include "app/caller_app.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

#include "app/help_command.h"
#include "app/log_viewer.h"
#include "app/menu_tree.h"
#include "app/orderly_end.h"
#include "app/terminal_outlets.h"
#include "models/phonebook/book_file.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/announcement_poll.h"
#include "models/unitlink/beep.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/download.h"
#include "models/unitlink/image_decoder.h"
#include "models/unitlink/port_timer.h"
#include "platform/files/file_write.h"
#include "platform/files/replace_file.h"
#include "platform/process/process_end.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/desktop.h"
#include "tv/core/palettes.h"
#include "tv/help/help_file.h"
#include "views/calllog/book_comment.h"
#include "views/calllog/call_log_window.h"
#include "views/phonebook/book_follow.h"
#include "views/phonebook/book_load_save.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/book_window.h"
#include "views/unitlink/download_report.h"
#include "views/unitlink/idle_pass.h"
#include "views/unitlink/port_report.h"
#include "vocabulary/commands.h"
#include "vocabulary/program_windows.h"

namespace kalmir {

TCallerApp::TCallerApp(TScreenFactory makeScreen, TTrace trace, TLogViewer* viewer)
    : tv::TApplication(nullptr), Viewer(viewer), Trace_(std::move(trace)) {
  Trace("OpenSettings");
  OpenSettings(Folder.Settings);

  Trace("Screen");
  // The windows are laid out for 80 x 25 at least; a smaller terminal shows a notice until
  // it is large enough, and the layout waits for it.
  MinScreenSize = {80, 25};
  Screen_ = makeScreen();
  SetScreen(Screen_.get());
  InitProgram();
  tv::RegisterHelpFile();
  if (const int fd = platform::EndWakeFd(); fd >= 0)
    EndWatch_ = EventLoop().Watch(fd, POLLIN, [fd](short) {
      char drain[64];
      while (read(fd, drain, sizeof drain) > 0) {
      }
    });
  SetBeepLoop(&EventLoop());

  DownloadBusy = false;
  ImageBytes = new tv::TCollection(kImageSize, 0);

  Trace("LoadSettings");
  LoadSettings();
  // What saves cut short by a kill left behind: their temporary files, beside the settings
  // and beside the phone book.
  platform::RemoveStaleReplacements(Folder.Folder);
  platform::RemoveStaleReplacements(
      platform::FolderOf(InFolder(Folder.Folder, DefaultBookNameOf(Settings))));

  Trace("CreateWindows");
  CreateWindows();
  OfferBookSideFile();
  BookFollower_ = std::make_unique<TBookFollower>();
  BookFollower_->Watch(EventLoop(), Folder.Book);

  CallFeed.Listen(WindowRefresh_);
  // Told with the download's own outcome, once the download is over.
  FailureBox_.OnFailed([this](const std::string& message) { AppendFailure_ = message; });
  CallFeed.Listen(FailureBox_);

  if (Viewer) {
    // The service owns the port, fetches at its own start and feeds the outlets; or the folder
    // has no unit, and nothing here ever fetches.
    Trace("Viewer");
    Viewer->Watch(EventLoop(), Folder.CallLog);
    Redraw();
    Viewer->Announce();
    return;
  }

  Outlets_ = std::make_unique<TTerminalOutlets>(
      EventLoop(), Folder.CallLog,
      [this](std::string_view number) { return BookCommentFor(number); });
  // The web page's "Fetch now" is F4's command, run in turn with the keys.
  Outlets_->SetFetch([this] { PutEvent(tv::CommandEvent(cmUpdateCalls)); });
  Outlets_->SetPageFiles(Folder.CallLog, [this] { return TBookFileName(Folder.Book); });
  CallFeed.Listen(*Outlets_);

  Trace("InitPort");
  InitPort(Settings.PortIndex);
  // A byte the unit sent before we listened would otherwise read as an announcement.
  if (LineStatus() & 0x01) ReadData();
  ReportPort();
  Outlets_->StartWhenPortHeld();

  if (Settings.Options & kOptionAutoUpdate) {
    Trace("Download");
    Download();
  }
  Redraw();
}

TCallerApp::~TCallerApp() {
  StopOutlets();
  if (Viewer) Viewer->StopWatching();
  BookFollower_.reset();
  SetBeepLoop(nullptr);
  if (EndWatch_) EventLoop().Unwatch(EndWatch_);
  if (LostLineTimer_) EventLoop().Cancel(LostLineTimer_);
  // The windows go while the screen and the application are still whole.
  DestroySubviews();
  delete ImageBytes;
}

void TCallerApp::CreateWindows() {
  using namespace tv::literals;
  NameBook(Folder, Settings);

  // First, because the call log view looks the phone book view up for its comments when it
  // is made.
  tv::TRect r = tv::Desktop->GetExtent();
  r.A.X += 20;
  r.A.Y += 1;
  r.B.X -= 7;
  r.B.Y -= 1;
  BookWindow = tv::Desktop->InsertWindow(
      new TBookWindow(r, std::string("Записная книжка"_cp), 2, Folder.Book));

  // Last in, so in front and selected at start.
  r = tv::Desktop->GetExtent();
  r.B.Y -= 3;
  CallLogWindow = tv::Desktop->InsertWindow(
      new TCallLogWindow(r, std::string("Приходящие звонки"_cp), 1, Folder.CallLog));
}

tv::TPalette TCallerApp::GetPalette() const {
  static const std::string palette = [] {
    std::string p(tv::AppPalette());
    p[0] = '\x30';  // the desktop: black on cyan
    return p;
  }();
  return palette;
}

std::vector<std::string> TCallerApp::SmallScreenNotice(tv::TPoint has) const {
  using namespace tv::literals;
  return {std::string("Окно терминала "_cp) + std::to_string(has.X) + "x" + std::to_string(has.Y) +
              std::string(" слишком мало:"_cp),
          std::string("KALMIR нужно не меньше "_cp) + std::to_string(MinScreenSize.X) + "x" +
              std::to_string(MinScreenSize.Y) + ".",
          std::string("Увеличьте окно."_cp)};
}

tv::TMenuView* TCallerApp::InitMenuBar(tv::TRect r) { return MakeMenuBar(r); }
tv::TStatusLine* TCallerApp::InitStatusLine(tv::TRect r) { return MakeStatusLine(r); }

void TCallerApp::GetEvent(tv::TEvent& event) {
  // The loop sleeps on the serial line as well as the terminal, so a call the unit announces
  // is taken at once. The line's descriptor changes when the port is set up again.
  if (tv::TScreen* screen = Screen()) screen->SetWakeFd(PortIO() ? PortIO()->WakeFd() : -1);
  tv::TApplication::GetEvent(event);
  // Every loop of the program, modal ones included, comes through here: the one place where
  // an end asked for from outside is noticed.
  if (const int signal = platform::EndSignal()) EndRunFromOutside(*this, signal);
  if (event.What == tv::evCommand && event.Command == tv::cmHelp && !HelpActive) ShowHelp(event);
}

void TCallerApp::HandleEvent(tv::TEvent& event) {
  // Quitting comes before anything else, so Esc never reaches the windows. Any answer but
  // Yes quits without saving; a Yes whose save did not happen (it failed and said why, or
  // the user chose not to write over the file) keeps the program and its edits, so that the
  // user can put things right and save, or quit and answer No.
  if ((event.What == tv::evCommand && event.Command == tv::cmQuit) ||
      (event.What == tv::evKeyDown && event.KeyCode == tv::kbEsc)) {
    using namespace tv::literals;
    ClearEvent(event);
    if (BookModified &&
        tv::MessageBox("Содержимое записной книжки было изменено. Сохранить изменения на диске?"_cp,
                       tv::mfInformation | tv::mfYesButton | tv::mfNoButton) == tv::cmYes &&
        BookWindow &&
        !SaveBook(Folder.Book, *static_cast<TBookWindow*>(BookWindow)->BookView->Book))
      return;
    EndModal(tv::cmQuit);
    return;
  }
  tv::TApplication::HandleEvent(event);
  if (event.What != tv::evCommand) return;
  switch (event.Command) {
    case cmUpdateCalls:
      if (!DownloadBusy) Download();
      break;
    case cmSettings:
      EditSettings();
      break;
    case cmAbout:
      ShowAbout();
      break;
    case tv::cmSave:
      // Whether or not anything changed; a failed save reports itself and changes nothing.
      if (BookWindow) SaveBook(Folder.Book, *static_cast<TBookWindow*>(BookWindow)->BookView->Book);
      break;
    case cmTransfer:
      ClearEvent(event);
      if (tv::TView* w = tv::Message(tv::Desktop, tv::evBroadcast, cmFindBook, nullptr))
        tv::Message(w, tv::evMessage, cmDoTransfer, nullptr);
      return;
    case cmMaskSearch:
      ClearEvent(event);
      // The search runs in the call log view, so its window comes to the front first.
      if (tv::TView* w = tv::Message(tv::Desktop, tv::evBroadcast, cmFindCallLog, nullptr))
        w->Select();
      if (tv::TView* v = tv::Message(tv::Desktop, tv::evBroadcast, cmFindCallLogView, nullptr)) {
        v->Select();
        PutEvent(tv::CommandEvent(cmRunMaskSearch, tv::evMessage));
      }
      return;
    default:
      return;
  }
  ClearEvent(event);
}

void TCallerApp::Idle() {
  tv::TApplication::Idle();
  ApplyCommandStates(tv::Message(tv::Desktop, tv::evBroadcast, cmFindFrontWindow, nullptr),
                     BookWindow, CallLogWindow, SearchWindow);
  PollUnit(Announcements, [this] { return Download(); });
  KeepLookingForLostLine();
  if (Outlets_) Outlets_->StartWhenPortHeld();
  if (BookFollower_) BookFollower_->Idle();
  if (Viewer) Viewer->TellIfStopped();
}

std::string TCallerApp::BookCommentFor(std::string_view number) const {
  const auto* window = static_cast<const TBookWindow*>(BookWindow);
  return window ? BookComment(window->BookView, number) : std::string();
}

void TCallerApp::StopOutlets() {
  if (Outlets_) Outlets_->Stop();
}

void TCallerApp::ReportPort() {
  if (PortPresent()) return;
  ReportPortProblem(Settings.PortIndex, PortIO() ? PortIO()->Problem() : platform::TPortProblem{});
}

void TCallerApp::KeepLookingForLostLine() {
  if (!PortLost()) {
    if (LostLineTimer_) EventLoop().Cancel(LostLineTimer_);
    LostLineTimer_ = 0;
    return;
  }
  if (!LostLineTimer_)
    LostLineTimer_ = EventLoop().After(std::chrono::seconds(1), [this] { LostLineTimer_ = 0; });
}

bool TCallerApp::Download() {
  if (Viewer) return Viewer->FetchNow();
  TDownloadOutcome outcome;
  {
    // Never a download inside another; its box, though, is no download, and an announcement
    // while the box is up is fetched at once (views/unitlink/download_report.h).
    TDownloadOpen open(Announcements);
    outcome = kalmir::Download(*ImageBytes, DownloadBusy, CallFeed);
  }
  return ReportDownload(outcome, std::exchange(AppendFailure_, {}));
}

}  // namespace kalmir
