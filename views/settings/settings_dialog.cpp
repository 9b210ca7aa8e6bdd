#include "views/settings/settings_dialog.h"

#include <cstring>

#include <string>

#include "models/settings/settings_file.h"
#include "tv/base/cp866.h"
#include "tv/controls/button.h"
#include "tv/controls/cluster.h"
#include "tv/controls/input_line.h"
#include "tv/controls/label.h"
#include "vocabulary/commands.h"

namespace kalmir {

namespace {

// The name field edits one character less than the record holds: offset 85 stays out of
// the transfer.
constexpr int kNameMaxLen = 78;

}  // namespace

void TSettingsDialog::HandleEvent(tv::TEvent& event) {
  if (event.What == tv::evMouseDown && event.Buttons == tv::mbRightButton) {
    EndModal(tv::cmCancel);
    ClearEvent(event);
    return;
  }
  if (event.What == tv::evCommand && event.Command == cmSettingsDefault) {
    AssignDefaultSettings(Settings);
    SetData(&Settings);
    DrawView();
  }
  tv::TDialog::HandleEvent(event);
}

TSettingsDialog* MakeSettingsDialog() {
  using namespace tv::literals;
  using tv::TRect;
  auto* d = new TSettingsDialog(TRect(0, 0, 53, 17), std::string("Установки"_cp));
  d->HelpCtx = hcSettingsDialog;
  d->Options |= tv::ofCentered;

  auto* port = new tv::TRadioButtons(TRect(3, 3, 15, 7), {"COM1", "COM2", "COM3", "COM4"});
  port->Options |= tv::ofFramed;
  d->Insert(port);
  d->Insert(new tv::TLabel(TRect(3, 2, 8, 3), std::string("Порт"_cp), port));

  auto* remember = new tv::TCheckBoxes(
      TRect(17, 3, 49, 5),
      {std::string("Неопределившихся"_cp), std::string("Частично неопределившихся"_cp)});
  remember->Options |= tv::ofFramed;
  d->Insert(remember);
  d->Insert(new tv::TLabel(TRect(17, 2, 39, 3), std::string("Запоминание телефонов"_cp), remember));

  auto* options = new tv::TCheckBoxes(
      TRect(17, 7, 49, 9), {std::string("Автообновление"_cp), std::string("Запрос примечания"_cp)});
  options->Options |= tv::ofFramed;
  d->Insert(options);
  d->Insert(new tv::TLabel(TRect(17, 6, 23, 7), std::string("Опции"_cp), options));

  auto* name = new tv::TInputLine(TRect(5, 12, 45, 13), kNameMaxLen);
  d->Insert(name);
  d->Insert(new tv::TLabel(TRect(4, 11, 43, 12),
                           std::string("Имя файла записной книжки по умолчанию"_cp), name));

  d->Insert(new tv::TButton(TRect(4, 14, 14, 16), "~O~K", tv::cmOK, tv::bfDefault));
  d->Insert(new tv::TButton(TRect(26, 14, 36, 16), "~D~ifault", cmSettingsDefault, tv::bfNormal));
  d->Insert(new tv::TButton(TRect(37, 14, 47, 16), "~H~elp", tv::cmHelp, tv::bfNormal));
  // Last in, so it has the focus when the dialog opens, as in every dialog.
  d->Insert(new tv::TButton(TRect(15, 14, 25, 16), "~C~ancel", tv::cmCancel, tv::bfNormal));
  return d;
}

void KeepUntouchedLongName(const TSettingsRec& before, TSettingsRec& after) {
  const uint8_t storedLength = before.DefaultBookName[0];
  if (storedLength <= kNameMaxLen || after.DefaultBookName[0] != kNameMaxLen) return;
  if (std::memcmp(before.DefaultBookName + 1, after.DefaultBookName + 1, kNameMaxLen) != 0) return;
  after.DefaultBookName[0] = storedLength;
}

}  // namespace kalmir
