// The help window: one topic of a help file at a time, scrolled in a framed window, with its
// cross references chosen by the keyboard or the mouse.
//
// Keys in the viewer: the scroll bar keys scroll (Up, Down, PgUp, PgDn, Ctrl-PgUp, Ctrl-PgDn
// vertically; Left, Right, Home, End horizontally, for kept lines wider than the window);
// Tab and Shift-Tab select the next and previous cross reference in reading order, wrapping
// round, and scroll it into view; Enter, or a double click on a reference, loads its target
// topic into the same viewer; Backspace goes back to the topic shown before (a short
// history). Esc closes the window; while it runs modally, Esc and the close icon end the
// modal loop with cmCancel, so the caller of ExecView destroys it.
//
// Ownership: the window owns the help file it is given and destroys it with itself. The
// viewer only borrows it. The topic on show belongs to the viewer.
//
// Colours: the window's palette maps its eight entries onto the help entries 128..135 of
// the application palette (frame passive, frame active, frame icons, scroll bar page, scroll
// bar controls, normal text, cross reference, selected cross reference); the viewer's three
// entries map onto the last three of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tv/core/scroller.h"
#include "tv/core/window.h"
#include "tv/help/help_file.h"

namespace tv {

// Window palette: entries of the application palette.
inline constexpr std::string_view CHelpWindow{"\x80\x81\x82\x83\x84\x85\x86\x87", 8};
// Viewer palette: normal text, cross reference, selected cross reference.
inline constexpr std::string_view CHelpViewer{"\x06\x07\x08", 3};

class THelpViewer : public TScroller {
 public:
  // file is borrowed and may be null (then only the built-in no-topic text shows).
  THelpViewer(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar,
              THelpFile* file, uint16_t context);

  void ChangeBounds(const TRect& bounds) override;
  void Draw() override;
  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  // Loads the target of the selected cross reference; false when none is selected.
  bool FollowSelected();
  // Back to the topic shown before the last one followed; false when there is none.
  bool GoBack();

  uint16_t Context() const { return Context_; }
  const THelpLayout& Layout() const { return Layout_; }
  // Index into the topic's CrossRefs, or -1 when the topic has none.
  int SelectedRef() const { return Selected_; }

  // How many topics Backspace can go back.
  static constexpr std::size_t MaxHistory = 16;

 private:
  void LoadTopic(uint16_t context);
  void Relayout();
  // Moves the selection by step places in reading order and scrolls it into view.
  void StepSelection(int step);
  void ScrollToSelected();
  // The spot under the local point, or nullptr.
  const THelpRefSpot* SpotAt(TPoint local) const;

  THelpFile* File_;
  uint16_t Context_ = 0;
  std::unique_ptr<THelpTopic> Topic_;
  THelpLayout Layout_;
  // Cross reference indexes in reading order (by their first piece).
  std::vector<int> Order_;
  int Selected_ = -1;
  std::vector<uint16_t> History_;
};

class THelpWindow : public TWindow {
 public:
  // Takes ownership of file. The window is 50 x 18 cells, less on a screen too small for
  // that, and centred where it is inserted.
  THelpWindow(THelpFile* file, uint16_t context);
  ~THelpWindow() override;

  TPalette GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  THelpViewer* Viewer() const { return Viewer_; }

 private:
  std::unique_ptr<THelpFile> File_;
  THelpViewer* Viewer_ = nullptr;
};

}  // namespace tv
