#include "tv/controls/dialog.h"

#include <string>

#include "tv/core/frame.h"
#include "tv/core/palettes.h"

namespace tv {

namespace {

// The dialog's frame also draws the boxes of the ofFramed controls, so that they belong to
// the background: the controls and labels in front cover them, and a frame redrawn on its
// own (activation) does not wipe them out. Only the left button works its icons and moves
// the dialog: other presses are left for the dialog (a right press may cancel it).
class TDialogFrame : public TFrame {
 public:
  using TFrame::TFrame;

  void HandleEvent(TEvent& event) override {
    if (event.What == evMouseDown && event.Buttons != mbLeftButton) return;
    TFrame::HandleEvent(event);
  }

  void Draw() override {
    TFrame::Draw();
    if (!Owner) return;
    const uint8_t color = 1;  // passive frame: the box is background, not a title bar
    for (const TView* v : Owner->Subviews) {
      if (v == this || !(v->Options & ofFramed) || !(v->State & sfVisible)) continue;
      TRect r = v->GetBounds();
      r.Grow(1, 1);
      const int w = r.B.X - r.A.X;
      WriteChar(r.A.X, r.A.Y, '\xDA', color, 1);
      WriteChar(r.A.X + 1, r.A.Y, '\xC4', color, w - 2);
      WriteChar(r.B.X - 1, r.A.Y, '\xBF', color, 1);
      for (int y = r.A.Y + 1; y < r.B.Y - 1; ++y) {
        WriteChar(r.A.X, y, '\xB3', color, 1);
        WriteChar(r.B.X - 1, y, '\xB3', color, 1);
      }
      WriteChar(r.A.X, r.B.Y - 1, '\xC0', color, 1);
      WriteChar(r.A.X + 1, r.B.Y - 1, '\xC4', color, w - 2);
      WriteChar(r.B.X - 1, r.B.Y - 1, '\xD9', color, 1);
    }
  }
};

}  // namespace

TDialog::TDialog(const TRect& bounds, std::string_view title)
    : TWindow(bounds, std::string(title), wnNoNumber) {
  Flags = wfMove | wfClose;
  GrowMode = 0;
  Palette = wpGrayWindow;
  // Swap in the frame that knows about boxes; nothing else is inserted yet.
  delete Frame;
  Frame = new TDialogFrame(GetExtent());
  Insert(Frame);
}

TPalette TDialog::GetPalette() const { return CGrayDialog; }

void TDialog::HandleEvent(TEvent& event) {
  TWindow::HandleEvent(event);
  switch (event.What) {
    case evKeyDown:
      if (event.KeyCode == kbEsc) {
        PutEvent(CommandEvent(cmCancel));
        ClearEvent(event);
      } else if (event.KeyCode == kbEnter) {
        PutEvent(CommandEvent(cmDefault, evBroadcast));
        ClearEvent(event);
      }
      break;
    case evCommand:
      switch (event.Command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
          if (State & sfModal) {
            EndModal(event.Command);
            ClearEvent(event);
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

bool TDialog::Valid(uint16_t command) {
  if (command == cmCancel) return true;
  return TGroup::Valid(command);
}

}  // namespace tv
