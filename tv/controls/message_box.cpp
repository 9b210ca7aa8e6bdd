#include "tv/controls/message_box.h"

#include <algorithm>
#include <string>

#include "tv/controls/button.h"
#include "tv/controls/dialog.h"
#include "tv/controls/static_text.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"

namespace tv {

namespace {

constexpr int kButtonWidth = 10;
constexpr int kButtonGap = 2;

struct TButtonKind {
  uint16_t Flag;
  const char* Title;
  uint16_t Command;
};
constexpr TButtonKind kButtons[] = {
    {mfYesButton, "~Y~es", cmYes},
    {mfNoButton, "~N~o", cmNo},
    {mfOKButton, "O~K~", cmOK},
    {mfCancelButton, "Cancel", cmCancel},
};
constexpr const char* kTitles[] = {"Warning", "Error", "Information", "Confirm"};

}  // namespace

TDialog* NewMessageBox(const TRect& r, std::string_view msg, uint16_t options) {
  if (!Desktop) return nullptr;
  auto* dialog = new TDialog(r, kTitles[options & 0x3]);
  const TPoint size = dialog->Size;
  dialog->Insert(new TStaticText(TRect(3, 2, size.X - 2, size.Y - 3), "\x03" + std::string(msg)));

  int count = 0;
  for (const TButtonKind& k : kButtons)
    if (options & k.Flag) ++count;
  int x = (size.X - (count * kButtonWidth + (count - 1) * kButtonGap)) / 2;
  const int y = size.Y - 3;
  TButton* first = nullptr;
  for (const TButtonKind& k : kButtons) {
    if (!(options & k.Flag)) continue;
    auto* b = new TButton(TRect(x, y, x + kButtonWidth, y + 2), k.Title, k.Command,
                          first ? bfNormal : bfDefault);
    dialog->Insert(b);
    if (!first) first = b;
    x += kButtonWidth + kButtonGap;
  }
  if (first) first->Select();
  return dialog;
}

TDialog* NewMessageBox(std::string_view msg, uint16_t options) {
  if (!Desktop) return nullptr;
  constexpr int w = 40;
  constexpr int h = 9;
  const int x = (Desktop->Size.X - w) / 2;
  const int y = (Desktop->Size.Y - h) / 2;
  return NewMessageBox(TRect(x, y, x + w, y + h), msg, options);
}

namespace {

uint16_t Run(TDialog* dialog) {
  if (!dialog) return cmCancel;
  const uint16_t result = Desktop->ExecView(dialog);
  delete dialog;
  return result;
}

}  // namespace

uint16_t MessageBoxRect(const TRect& r, std::string_view msg, uint16_t options) {
  return Run(NewMessageBox(r, msg, options));
}

uint16_t MessageBoxFit(int width, std::string_view msg, uint16_t options) {
  if (!Desktop) return cmCancel;
  // The text stands 3 columns in from the left and 2 from the right, between 2 rows above and
  // the buttons' 3 below.
  const int w = std::min(width, static_cast<int>(Desktop->Size.X));
  const int lines = static_cast<int>(TStaticText::Layout("\x03" + std::string(msg), w - 5).size());
  const int h = std::min(std::max(lines, 2) + 5, static_cast<int>(Desktop->Size.Y));
  const int x = (Desktop->Size.X - w) / 2;
  const int y = (Desktop->Size.Y - h) / 2;
  return MessageBoxRect(TRect(x, y, x + w, y + h), msg, options);
}

uint16_t MessageBox(std::string_view msg, uint16_t options) {
  return Run(NewMessageBox(msg, options));
}

}  // namespace tv
