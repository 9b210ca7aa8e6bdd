// The settings command: the settings dialog over Settings, and on OK the port programmed
// again (also when it did not change), the reason told when it has no line, and the settings
// file rewritten. A cancelled dialog
// stores nothing and leaves the port alone; the "Default" button alone has already put the
// defaults into Settings by then, which is what the user asked for.
#include "app/caller_app.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/port_timer.h"
#include "tv/core/desktop.h"
#include "views/settings/settings_dialog.h"

namespace kalmir {

void TCallerApp::EditSettings() {
  TSettingsDialog* dialog = MakeSettingsDialog();
  dialog->SetData(&Settings);
  const uint16_t result = tv::Desktop->ExecView(dialog);
  if (result != tv::cmCancel) {
    const TSettingsRec before = Settings;
    dialog->GetData(&Settings);
    KeepUntouchedLongName(before, Settings);
    InitPort(Settings.PortIndex);
    WriteSettings();
    ReportPort();
  }
  delete dialog;
}

}  // namespace kalmir
