// TBookView: the phone book as a two-column table, number and comment, under a two-row
// header, with a row cursor, inside the phone book window.
//
// Rows: rows 0 and 1 are the column titles and a rule; row r below them shows entry
// Delta.Y + r. The first two entries in sort order are therefore never shown, and the
// cursor's lowest entry is 2. Every row is drawn in the normal colour, the cursor row
// padded to the full width in the fixed attribute 0x78.
//
// Ownership: one view for the whole run, made by the phone book window. It loads the phone
// book (Book) when it is made and owns it from then on. BookCursorShown
// (vocabulary/list_cursors.h) is global, as the idle pass reads it to enable the delete and
// edit commands.
//
// Keys and mouse: Ctrl-Ins or cmShowCursor shows the cursor on the first list row, Ctrl-Del,
// cmUnmarkAll or a right press hides it, a left press puts it on the entry pressed, a double
// click edits that entry. While the cursor is shown the arrow and page keys move it; the keys
// it leaves go on to the window's scroll bar, which scrolls the list with it.
//
// Records: cmNewRecord, cmDeleteRecord and cmEditRecord change the phone book through the
// record dialog; every change sets BookModified and broadcasts cmRefreshCallLog, so the
// call log shows the new comments. Others find the view by the broadcast cmFindBookView.
// The phone book read again from its file, or merged with it (book_load_save.h), comes in
// through TakeBook and FollowChange, which keep the cursor on its number.
#pragma once

#include <cstdint>
#include <string>

#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_file.h"
#include "tv/core/scroller.h"

namespace kalmir {

// The horizontal scroll limit, below the view's width: the list never scrolls sideways.
inline constexpr int kBookLimitX = 40;

class TBookView : public tv::TScroller {
 public:
  // Raw PC attribute of the cursor row: dark grey on light grey, whatever the palette.
  static constexpr uint8_t kCursorAttr = 0x78;

  // Loads the phone book from file (book_load_save.h LoadBook); a file that cannot be read
  // ends the program after its message box.
  TBookView(const tv::TRect& bounds, tv::TScrollBar* hScrollBar, tv::TScrollBar* vScrollBar,
            TBookFile& file);
  ~TBookView() override;

  void Draw() override;
  void HandleEvent(tv::TEvent& event) override;

  // The text cursor of the framework keeps its names.
  using tv::TView::HideCursor;
  using tv::TView::ShowCursor;
  // Shows the row cursor on the first list row and consumes event; nothing while it is
  // shown already or the phone book is empty.
  void ShowCursor(tv::TEvent& event);
  // Hides the row cursor and consumes event; nothing while it is hidden.
  void HideCursor(tv::TEvent& event);

  // Scroll limits for the phone book as it now stands.
  void UpdateLimit();
  // Tells the call log that the phone book changed; returns the call log view, if any.
  static tv::TView* AnnounceChange();

  // The number under the row cursor; empty while the cursor is hidden.
  std::string CursorPhone() const;
  // After the phone book changed under the view (read again, or merged with its file): the
  // cursor, when shown, stands on phone where the book still holds it, else on the entry now
  // in its place, and keeps its row of the window as far as the list allows; the scroll
  // limits, the view and the call log follow.
  void FollowChange(const std::string& phone);
  // Takes book, read anew, in place of Book, as FollowChange says.
  void TakeBook(TBookCollection* book);

  // The text of list row for entry index, before the cursor padding.
  std::string RowText(int index) const;

  int Current = 0;
  TBookCollection* Book = nullptr;

 private:
  void HandleKey(tv::TEvent& event);
  void HandleMouse(tv::TEvent& event);
  void NewRecord();
  void DeleteRecord();
  void EditRecord();
  // The cursor stands on an existing entry; a cursor whose entry has gone is hidden.
  bool CursorOnEntry();
};

}  // namespace kalmir
