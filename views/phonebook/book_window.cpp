#include "views/phonebook/book_window.h"

#include <utility>

#include "models/calllog/marked_list.h"
#include "models/phonebook/book_file.h"
#include "models/settings/settings_file.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/scroll_bar.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/record_dialog.h"
#include "vocabulary/commands.h"

namespace kalmir {

using namespace tv::literals;

namespace {

// The cyan window's entries, with the passive frame (1) and the list's normal text (6) on
// the desktop's colour.
constexpr std::string_view kBookWindowPalette{"\x01\x11\x12\x13\x14\x01\x16\x17", 8};

}  // namespace

TBookWindow::TBookWindow(const tv::TRect& bounds, std::string title, int number)
    : tv::TWindow(bounds, std::move(title), number) {
  Flags = tv::wfMove;
  Palette = tv::wpCyanWindow;
  tv::TRect interior = GetExtent();
  interior.Grow(-1, -1);
  // The bar sees the keys after the view: those the view leaves scroll the list.
  tv::TScrollBar* bar = StandardScrollBar(tv::sbVertical | tv::sbHandleKeyboard);
  BookView = new TBookView(interior, nullptr, bar);
  BookView->HelpCtx = hcBookView;
  Insert(BookView);
}

tv::TPalette TBookWindow::GetPalette() const { return kBookWindowPalette; }

void TBookWindow::HandleEvent(tv::TEvent& event) {
  tv::TWindow::HandleEvent(event);
  // Broadcasts and messages alike.
  if (!(event.What & tv::evBroadcast)) return;
  switch (event.Command) {
    case cmDoTransfer:
      TransferMarked();
      break;
    case cmFindBook:
    case cmFindFrontWindow:
      ClearEvent(event);
      break;
    default:
      break;
  }
}

void TBookWindow::TransferMarked() {
  TBookCollection* book = BookView->Book;
  if (MarksPresent && MarkedList != nullptr) {
    for (int i = 0; i < MarkedList->Count(); ++i) {
      // A copy: the dialog below runs the event loop.
      const std::string number = MarkedList->AtAs<TCallRef>(i)->Number;
      if (Settings.Options & kOptionAskComment) {
        TBookRec rec;
        rec.Phone.Assign(number);
        if (RecordDialog(rec, "Ввод комментария"_cp)) {
          book->Replace(new TBookEntry(rec.Phone.Str(), rec.Comment.Str()));
          BookView->UpdateLimit();
          BookModified = true;
          DrawView();
          TBookView::AnnounceChange();
        }
      }
      // Also after a comment was entered: an entry that is there already stays.
      book->Insert(new TBookEntry(number, " "));
      if (TransferLowMemory()) {
        tv::MessageBox("Нехватка памяти. Ваша записная книжка приобрела слишком большие размеры"_cp,
                       tv::mfError | tv::mfOKButton);
        break;
      }
    }
  }
  if (MarkedList != nullptr) MarkedList->FreeAll();
  MarksPresent = false;
  BookModified = true;
  BookView->UpdateLimit();
  BookView->DrawView();
  if (tv::TView* callLog = TBookView::AnnounceChange()) callLog->DrawView();
}

}  // namespace kalmir
