#include "views/unitlink/download_report.h"

#include <optional>
#include <string>
#include <utility>

#include "tv/base/cp866.h"
#include "tv/controls/dialog.h"
#include "tv/controls/message_box.h"
#include "tv/core/desktop.h"
#include "tv/core/geometry.h"
#include "tv/core/program.h"

namespace kalmir {

using namespace tv::literals;

namespace {

constexpr uint16_t kOptions = tv::mfError | tv::mfOKButton;

struct TBox {
  std::optional<tv::TRect> Bounds;  // none: centred, as MessageBox places it
  std::string Text;
};

// The box up now and what it says; null while there is none.
tv::TDialog* Shown = nullptr;
std::string ShownText;
// The box that takes the place of the one up once that has closed.
std::optional<TBox> Next;

std::optional<TBox> BoxFor(TDownloadOutcome outcome, std::string_view appendFailure) {
  if (!appendFailure.empty()) return TBox{std::nullopt, std::string(appendFailure)};
  switch (outcome) {
    case TDownloadOutcome::LinkFailed:
      return TBox{tv::TRect(27, 8, 52, 15), std::string("Ошибка связи с АОНом"_cp)};
    case TDownloadOutcome::SumFailed:
      return TBox{tv::TRect(25, 8, 54, 15), std::string("Ошибка контрольной суммы"_cp)};
    case TDownloadOutcome::Decoded:
    case TDownloadOutcome::Interrupted:
      break;
  }
  return std::nullopt;
}

void Show(const TBox& box) {
  tv::TDialog* dialog = box.Bounds ? tv::NewMessageBox(*box.Bounds, box.Text, kOptions)
                                   : tv::NewMessageBox(box.Text, kOptions);
  if (!dialog) return;
  Shown = dialog;
  ShownText = box.Text;
  tv::Desktop->ExecView(dialog);
  Shown = nullptr;
  ShownText.clear();
  delete dialog;
}

}  // namespace

bool ReportDownload(TDownloadOutcome outcome, std::string_view appendFailure) {
  if (outcome == TDownloadOutcome::Interrupted) return false;
  const bool decoded = outcome == TDownloadOutcome::Decoded;
  std::optional<TBox> box = BoxFor(outcome, appendFailure);
  if (!box) return decoded;
  if (Shown) {
    // This download ran from the idle pass of the box up; its box would open inside that one,
    // and the next inside it, for as long as the link keeps failing.
    if (!appendFailure.empty() && box->Text != ShownText) {
      Next = std::move(box);
      Shown->EndModal(tv::cmCancel);
    }
    return decoded;
  }
  // Keys typed while the download had the line's whole attention are meant for the program,
  // not for the box that now says how it failed: they wait until it is closed.
  tv::TProgram* program = tv::Application;
  if (program) program->HoldInput();
  while (box) {
    Show(*box);
    box = std::exchange(Next, std::nullopt);
    // Those typed during the download that failed to append were meant for the box it closed.
    if (box && program) program->HoldInput();
  }
  if (program) program->ReleaseInput();
  return decoded;
}

}  // namespace kalmir
