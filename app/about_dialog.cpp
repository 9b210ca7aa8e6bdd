#include "app/about_dialog.h"

#include "app/caller_app.h"
#include "tv/base/cp866.h"
#include "tv/controls/button.h"
#include "tv/controls/static_text.h"
#include "tv/core/desktop.h"
#include "vocabulary/right_click_dialog.h"

namespace kalmir {

std::string AboutText() {
  using namespace tv::literals;
  std::string text;
  for (std::string_view line : {"KALMIR 1.02"_cp, "Программа определителя номера"_cp,
                                "для работы с АОНом"_cp, "Версия для Linux"_cp}) {
    if (!text.empty()) text += '\r';
    text += "\r\x03";
    text += line;
  }
  return text;
}

tv::TDialog* MakeAboutDialog() {
  using namespace tv::literals;
  auto* d = new TRightClickDialog(tv::TRect(0, 0, 35, 13), std::string("Обо мне..."_cp));
  d->Options |= tv::ofCentered;
  d->Insert(new tv::TStaticText(tv::TRect(1, 1, 34, 9), AboutText()));
  d->Insert(new tv::TButton(tv::TRect(12, 10, 22, 12), "O~K", tv::cmOK, tv::bfDefault));
  return d;
}

void TCallerApp::ShowAbout() {
  if (tv::TView* d = ValidView(MakeAboutDialog())) {
    tv::Desktop->ExecView(d);
    delete d;
  }
}

}  // namespace kalmir
