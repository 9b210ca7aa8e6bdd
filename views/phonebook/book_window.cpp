#include "views/phonebook/book_window.h"

#include <string>
#include <utility>
#include <vector>

#include "models/calllog/marked_list.h"
#include "models/phonebook/book_file.h"
#include "models/settings/settings_file.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/scroll_bar.h"
#include "views/phonebook/book_full.h"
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

TBookWindow::TBookWindow(const tv::TRect& bounds, std::string title, int number, TBookFile& file)
    : tv::TWindow(bounds, std::move(title), number) {
  Flags = tv::wfMove;
  Palette = tv::wpCyanWindow;
  tv::TRect interior = GetExtent();
  interior.Grow(-1, -1);
  // The bar sees the keys after the view: those the view leaves scroll the list.
  tv::TScrollBar* bar = StandardScrollBar(tv::sbVertical | tv::sbHandleKeyboard);
  BookView = new TBookView(interior, nullptr, bar, file);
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
  // In a full phone book a number may find no room: its mark stays for a later try, and
  // the phone book counts as changed only when something did go in.
  std::vector<bool> keepMark;
  int refused = 0;
  bool inserted = false;
  if (MarksPresent && MarkedList != nullptr) {
    keepMark.assign(static_cast<std::size_t>(MarkedList->Count()), false);
    for (int i = 0; i < MarkedList->Count(); ++i) {
      // A copy: the dialog below runs the event loop.
      const std::string number = MarkedList->AtAs<TCallRef>(i)->Number;
      if (Settings.Options & kOptionAskComment) {
        TBookRec rec;
        rec.Phone.Assign(number);
        if (RecordDialog(rec, "Ввод комментария"_cp)) {
          if (book->Replace(new TBookEntry(rec.Phone.Str(), rec.Comment.Str()))) {
            inserted = true;
            BookView->UpdateLimit();
            BookModified = true;
            DrawView();
            TBookView::AnnounceChange();
          } else {
            ++refused;
          }
        }
      }
      // Also after a comment was entered: an entry that is there already stays.
      int at;
      if (!book->Search(number, at)) {
        if (book->Insert(new TBookEntry(number, " "))) {
          inserted = true;
        } else {
          keepMark[static_cast<std::size_t>(i)] = true;
          ++refused;
        }
      }
      if (TransferLowMemory()) {
        tv::MessageBox("Нехватка памяти. Ваша записная книжка приобрела слишком большие размеры"_cp,
                       tv::mfError | tv::mfOKButton);
        break;
      }
    }
  }
  if (MarkedList != nullptr) {
    for (int i = MarkedList->Count() - 1; i >= 0; --i)
      if (static_cast<std::size_t>(i) >= keepMark.size() || !keepMark[static_cast<std::size_t>(i)])
        MarkedList->AtDelete(i);
  }
  MarksPresent = MarkedList != nullptr && MarkedList->Count() > 0;
  if (refused == 0 || inserted) BookModified = true;
  BookView->UpdateLimit();
  BookView->DrawView();
  if (tv::TView* callLog = TBookView::AnnounceChange()) callLog->DrawView();
  if (refused > 0) {
    std::string what("не перенесено номеров: "_cp);
    what += std::to_string(refused);
    what += ", их метки оставлены."_cp;
    ReportBookFull(what);
  }
}

}  // namespace kalmir
