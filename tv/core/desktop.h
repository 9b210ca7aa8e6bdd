// TDesktop: the group between the menu bar and the status line that holds the windows, in
// front of a patterned background. It has no palette of its own: its views' colours go
// straight to the application palette.
//
// Window order: cmNext brings the rearmost window to the front, so that repeating it visits
// every window in turn; cmPrev sends the front window to the back, undoing one cmNext.
#pragma once

#include "tv/core/group.h"

namespace tv {

class TWindow;

class TBackground : public TView {
 public:
  // pattern: the cp866 character that fills the background.
  TBackground(const TRect& bounds, char pattern);
  void Draw() override;
  TPalette GetPalette() const override;

  char Pattern;
};

class TDesktop : public TGroup {
 public:
  explicit TDesktop(const TRect& bounds);
  // Destroys the windows closed but not yet destroyed, then the subviews.
  ~TDesktop() override;

  void HandleEvent(TEvent& event) override;

  // Inserts p if the program accepts it (ValidView); returns p, or nullptr when it was
  // refused (and destroyed).
  TWindow* InsertWindow(TWindow* p);

  static TBackground* InitBackground(TRect r);

  TBackground* Background = nullptr;

 private:
  void SelectRearmost();
  void SendFrontToBack();
};

}  // namespace tv
