// TBookWindow: the desktop window "Записная книжка" around the phone book view and its
// vertical scroll bar. Made once at start-up; it can be moved, but not resized, zoomed or
// closed. Its list and its passive frame take the colour of the desktop (application
// palette entry 1).
//
// Others find it by broadcast: cmFindBook always answers with this window, and
// cmFindFrontWindow answers with whichever of the program's windows is in front.
//
// Transfer (the message cmDoTransfer): every number marked in the call log goes into the
// phone book, in the order of marking. A number already there keeps its entry; a new one
// comes with the comment " ". With the settings option "ask for a comment" the record
// dialog asks first, and a confirmed comment replaces the entry of the number the dialog
// returns. When memory runs short the transfer stops with a message and drops the
// remaining numbers. In every case the marks are gone afterwards, BookModified is set and
// the call log is told to redraw with the new comments.
#pragma once

#include <string>

#include "models/phonebook/book_file.h"
#include "tv/core/program.h"
#include "tv/core/window.h"

namespace kalmir {

class TBookView;

// The low-memory test of the transfer; a variable so that tests can make memory run short.
inline bool (*TransferLowMemory)() = &tv::LowMemory;

class TBookWindow : public tv::TWindow {
 public:
  // title is cp866 text. Makes the view, which loads the phone book from file.
  TBookWindow(const tv::TRect& bounds, std::string title, int number, TBookFile& file);

  tv::TPalette GetPalette() const override;
  void HandleEvent(tv::TEvent& event) override;

  void TransferMarked();

  TBookView* BookView = nullptr;
};

}  // namespace kalmir
