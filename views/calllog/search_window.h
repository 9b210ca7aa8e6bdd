// The search results window "Поиск по маске" and the list inside it: the calls of the last
// mask search, shown in the call log's own table.
//
// The list is the call log view's Results: two placeholder items (they stand for the
// header rows, so that view row r shows item Delta.Y + r as in the call log), then one
// TCallRef per matching call in record order. The window and its view only point at it;
// the call log view owns it and empties it only after it has closed this window, so the
// list outlives every redraw.
//
// The window only displays: no cursor, no marks, and no close icon, because it goes only
// when the next search replaces it. It answers cmFindFrontWindow like the program's other
// windows, so that the idle pass can tell that it is in front.
#pragma once

#include <string>

#include "tv/base/collection.h"
#include "tv/core/scroller.h"
#include "tv/core/window.h"

namespace kalmir {

class TSearchWindow : public tv::TWindow {
 public:
  // title is cp866 text; list is not owned.
  TSearchWindow(const tv::TRect& bounds, std::string title, int number, tv::TCollection* list);

  void HandleEvent(tv::TEvent& event) override;
};

class TSearchView : public tv::TScroller {
 public:
  // list is not owned; its first two items are never shown.
  TSearchView(const tv::TRect& bounds, tv::TScrollBar* hScrollBar, tv::TScrollBar* vScrollBar,
              tv::TCollection* list);

  // Header and separator as in the call log; each row reads its call from the log afresh.
  // The "No" column counts the matches (1 for the first), it is not the call's place in
  // the log. Everything is in the normal colour.
  void Draw() override;

  // The phone book view found at construction, for the comments; nullptr when none answered.
  tv::TView* BookView = nullptr;
  tv::TCollection* List = nullptr;
};

}  // namespace kalmir
