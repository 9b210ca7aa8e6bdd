// The search of the call log by a number mask: the call log view's MaskSearch and AskMask.
// Which numbers fit a mask is MatchMask's rule (models/calllog/match_mask.h).
//
// The search runs on the posted cmRunMaskSearch: the dialog "Поиск" asks for the mask
// (offering "-------" every time), the log is read once from record 2 to its end
// (models/calllog/mask_scan.h), and the matches go to the view's Results behind its two
// placeholders; the window "Поиск по маске" then shows them (views/calllog/search_window.h).
// A cancelled dialog leaves no search window.
//
// Results is a collection and holds at most 16,378 matches besides its placeholders. When
// more calls fit, the window shows the first ones, and a message box in front of it says how
// many calls fit and how many of them it does not show, so that the user narrows the mask.
#include <memory>
#include <string>

#include "models/calllog/marked_list.h"
#include "models/calllog/mask_scan.h"
#include "models/calllog/match_mask.h"
#include "models/fields/counted_string.h"
#include "tv/base/cp866.h"
#include "tv/controls/button.h"
#include "tv/controls/label.h"
#include "tv/controls/message_box.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/search_window.h"
#include "vocabulary/commands.h"
#include "vocabulary/phone_input_line.h"
#include "vocabulary/program_windows.h"
#include "vocabulary/right_click_dialog.h"

namespace kalmir {

using namespace tv::literals;

namespace {

std::string LeftOutText(const TMaskScanCount& found) {
  std::string text("Найдено звонков: "_cp);
  text += std::to_string(found.Fitting);
  text += ". Показаны первые "_cp;
  text += std::to_string(found.Listed);
  text += ", остальные "_cp;
  text += std::to_string(found.Fitting - found.Listed);
  text += " не поместились в окно. Уточните маску."_cp;
  return text;
}

}  // namespace

bool TCallLogView::AskMask(std::string& mask) {
  auto dialog =
      std::make_unique<TRightClickDialog>(tv::TRect(20, 9, 63, 16), std::string("Поиск"_cp));
  dialog->HelpCtx = hcMaskDialog;
  auto* line =
      new TPhoneInputLine(tv::TRect(28, 2, 37, 3), static_cast<int>(kMaskLength), PhoneChars());
  // The input line goes in last, so that it has the focus when the dialog opens.
  dialog->Insert(
      new tv::TLabel(tv::TRect(4, 2, 27, 3), std::string("Маска номера телефона"_cp), line));
  dialog->Insert(new tv::TButton(tv::TRect(16, 4, 26, 6), "Cancel", tv::cmCancel, tv::bfNormal));
  dialog->Insert(new tv::TButton(tv::TRect(29, 4, 39, 6), "Help", tv::cmHelp, tv::bfNormal));
  dialog->Insert(new tv::TButton(tv::TRect(3, 4, 13, 6), "~O~K", tv::cmOK, tv::bfDefault));
  dialog->Insert(line);

  // The line is the dialog's only data: its length byte and seven characters.
  TCountedString<kMaskLength> data("-------");
  static_assert(sizeof data == kMaskLength + 1);
  dialog->SetData(&data);
  if (tv::Desktop->ExecView(dialog.get()) == tv::cmCancel) return false;
  dialog->GetData(&data);
  mask = data.Str();
  return true;
}

void TCallLogView::MaskSearch() {
  std::string text;
  if (!AskMask(text)) return;
  const std::string mask = text.substr(0, kMaskLength);

  // The placeholders take the places of the two header rows.
  Results->Insert(new TCallRef(0, ""));
  Results->Insert(new TCallRef(1, ""));
  // A full list keeps the first matches; the rest of the log is only counted.
  const TMaskScanCount found = ScanByMask(
      mask, [this](TCallRecNo recNo) { return Results->Insert(new TCallRef(recNo, "")); });

  tv::TRect bounds = tv::Desktop->GetExtent();
  bounds.B.Y -= 2;
  auto* window = new TSearchWindow(bounds, std::string("Поиск по маске"_cp), 3, Results);
  window->HelpCtx = hcSearchWindow;
  ResultsWindow = window;
  SearchWindow = window;
  tv::Desktop->Insert(window);
  if (found.Fitting > found.Listed)
    tv::MessageBox(LeftOutText(found), tv::mfInformation | tv::mfOKButton);
}

}  // namespace kalmir
