// How the views of one subsystem reach another subsystem's window or data without knowing its
// type: the pointers that the program's windows and views leave here for each other.
//
// SearchWindow: the search results window while one is on the desktop, nullptr otherwise. The
// mask search sets and clears it; the idle pass compares the window in front with it.
//
// BookOfView: the phone book that a phone book view holds. The call log view and the search
// results find the phone book view by the broadcast cmFindBookView and keep it as a plain view;
// the phone book view sets this hook once, when it comes to life, so that they can read its
// book for the comments. Until something sets it, no view has a book.
#pragma once

namespace tv {
class TView;
}

namespace kalmir {

class TBookCollection;

extern tv::TView* SearchWindow;

// The phone book held by bookView (never null when called), or nullptr.
using TBookOfView = const TBookCollection* (*)(tv::TView* bookView);

extern TBookOfView BookOfView;

}  // namespace kalmir
