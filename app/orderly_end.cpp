#include "app/orderly_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/caller_app.h"
#include "models/calllog/call_log_file.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_side_file.h"
#include "models/unitlink/beep.h"
#include "models/unitlink/port_timer.h"
#include "platform/process/process_end.h"
#include "platform/runtime/terminal_restore.h"
#include "text/cp866.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/book_window.h"

namespace kalmir {

void EndRunFromOutside(TCallerApp& app, int signal) {
  StopBeep();
  bool sideFileLost = false;
  if (BookModified && app.BookWindow) {
    const auto* window = static_cast<TBookWindow*>(app.BookWindow);
    if (window->BookView && window->BookView->Book)
      sideFileLost = !WriteBookSideFile(app.Folder.Book, *window->BookView->Book);
  }
  CallLogFile.Close();
  if (platform::TPortIO* io = PortIO()) io->Release();
  platform::RestoreTerminal();
  if (sideFileLost)
    std::fprintf(stderr, "kalmir: the unsaved phone book could not be written to %s\n",
                 text::Utf8FromCp866(BookSideFileName(app.Folder.Book)).c_str());
  app.StopOutlets();
  std::exit(platform::EndExitCode(signal));
}

}  // namespace kalmir
