// TStaticText: fixed text on a dialog's background.
//
// The text is cp866. Character 13 ends a line; a line whose first character is 3 is
// centred (the 3 itself is not shown). Lines longer than the view wrap at the last blank
// that fits, or are cut at the view's width when a word alone is too long. Rows beyond
// the view's height are not shown. The view takes no events.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tv/core/view.h"

namespace tv {

class TStaticText : public TView {
 public:
  TStaticText(const TRect& bounds, std::string_view text);

  void Draw() override;
  TPalette GetPalette() const override;
  // The text as the view shows it; a derived class may make it up at each draw.
  virtual std::string GetText() const { return Text; }

  // The rows the text takes at the given width, already centred (padded with blanks on the
  // left) where asked for.
  static std::vector<std::string> Layout(std::string_view text, int width);

  std::string Text;
};

}  // namespace tv
