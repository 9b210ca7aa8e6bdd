// The settings command: the settings dialog over Settings, and on OK the port programmed
// again (also when it did not change), the reason told when it has no line, and the settings
// file rewritten. A cancelled dialog stores nothing and leaves the port alone; the "Default" button
// alone has already put the defaults into Settings by then, which is what the user asked for.
//
// A phone book name that names no file would keep the program from starting next time: OK
// then asks whether to make an empty phone book there, and No (or a file that cannot be
// made) goes back to the dialog as the user left it. A settings file that cannot be written
// is reported in a box; the program goes on with the new settings in memory.
#include <string>

#include "app/caller_app.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/port_timer.h"
#include "platform/runtime/run_error.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/desktop.h"
#include "views/phonebook/book_load_save.h"
#include "views/settings/settings_dialog.h"

namespace kalmir {

void TCallerApp::EditSettings() {
  using namespace tv::literals;
  TSettingsDialog* dialog = MakeSettingsDialog();
  dialog->SetData(&Settings);
  while (tv::Desktop->ExecView(dialog) != tv::cmCancel) {
    const TSettingsRec before = Settings;
    TSettingsRec edited = Settings;
    dialog->GetData(&edited);
    KeepUntouchedLongName(before, edited);
    if (!OfferFreshBook(DefaultBookNameOf(edited))) continue;
    Settings = edited;
    // Beside a service the port is the service's.
    if (!Viewer) InitPort(Settings.PortIndex);
    if (WriteSettings(Folder.Settings) != platform::kIoOk) {
      std::string text("Не могу открыть файл "_cp);
      text += kSettingsFileName;
      tv::MessageBox(text, tv::mfError | tv::mfOKButton);
    }
    if (!Viewer) ReportPort();
    break;
  }
  delete dialog;
}

}  // namespace kalmir
