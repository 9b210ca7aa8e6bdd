#include "app/help_command.h"

#include <unistd.h>

#include <string>

#include "app/caller_app.h"
#include "platform/runtime/build_info.h"
#include "tv/base/stream.h"
#include "tv/controls/message_box.h"
#include "tv/help/help_file.h"
#include "tv/help/help_window.h"

namespace kalmir {

bool HelpActive = false;

void TCallerApp::ShowHelp(tv::TEvent& event) {
  HelpActive = true;
  std::string path(kHelpFileName);
  // A data folder without a help file of its own uses the installation's.
  if (access(path.c_str(), F_OK) != 0) path = platform::SharedFile(kHelpFileName);
  auto* stream = new tv::TDosStream(path, tv::stOpenRead);
  auto* file = new tv::THelpFile(stream);
  if (stream->Status != tv::stOk) {
    tv::MessageBox("Could not open help file.", tv::mfError | tv::mfOKButton);
    delete file;
    // The request stays unanswered; nothing else acts on it.
  } else {
    if (tv::TView* w = ValidView(new tv::THelpWindow(file, GetHelpCtx()))) {
      ExecView(w);
      delete w;
    }
    ClearEvent(event);
  }
  HelpActive = false;
}

}  // namespace kalmir
