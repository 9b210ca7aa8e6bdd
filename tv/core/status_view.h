// The line on the program's bottom row, as far as the program knows it: the line sees every
// key, and every press on it, before anyone else (HandleEvent, from the program's GetEvent),
// and is told once per idle pass (Update) so that it can follow the help context. The
// controls' TStatusLine is the one kind; knowing no more of it keeps the program below the
// controls.
#pragma once

#include "tv/core/view.h"

namespace tv {

class TStatusView : public TView {
 public:
  using TView::TView;
  virtual void Update() = 0;
};

}  // namespace tv
