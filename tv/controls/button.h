// TButton: a labelled key in a dialog that issues its command when pressed.
//
// Rules:
// - The title marks its highlighted letter with "~". The button is pressed by a click
//   (press and release inside it), by Space while it has the focus, by Alt plus its letter
//   from anywhere in the dialog, and by the plain letter when the focused control left the
//   key alone (an input line keeps every character it is typed, so its letters never press
//   buttons). Buttons see keys after the focused control (ofPostProcess).
// - Enter presses the dialog's default button: the dialog broadcasts cmDefault and the
//   button that is the default at that moment takes it. That is the bfDefault button,
//   except while another button has the focus: the focused button is then the default, and
//   the bfDefault one gives the role up (cmGrabDefault) until the focus leaves
//   (cmReleaseDefault).
// - Pressing puts the command as an evCommand (InfoPtr = the button) into the event queue,
//   so that it comes back through the application's GetEvent to the dialog, which ends on
//   cmOK, cmCancel, cmYes and cmNo. With bfBroadcast the command is broadcast to the owner
//   at once instead.
// - A button whose command is disabled is dimmed and does nothing; it follows the command
//   set on every cmCommandSetChanged.
// - Looks: the face with a one-cell shadow to the right and below; while the mouse holds it
//   down the face moves one cell right and the shadow disappears.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tv/core/view.h"

namespace tv {

// TButton::Flags
enum : uint8_t { bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04 };

// Broadcasts by which a focused button takes and gives back the default role.
enum : uint16_t { cmGrabDefault = 61, cmReleaseDefault = 62 };

class TButton : public TView {
 public:
  // title is cp866 text with an optional "~" highlight.
  TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);

  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t aState, bool enable) override;

  // Issues the command (see the rules above).
  virtual void Press();
  // Draws the button up or held down.
  void DrawState(bool down);
  bool IsDefault() const { return AmDefault; }

  std::string Title;
  uint16_t Command;
  uint8_t Flags;

 private:
  void MakeDefault(bool enable);
  bool AmDefault;
};

}  // namespace tv
