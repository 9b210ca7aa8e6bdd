// The phone book's side file at start-up: the changes an earlier run could not save because it
// was ended from outside (models/phonebook/book_side_file.h), offered once the phone book is
// loaded. Yes puts them in its place, as changes not yet saved, so F2 or the question on
// quitting writes them to the book; No leaves the file where it is and the question is not
// asked again for it.
#include "app/caller_app.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_side_file.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/book_window.h"

namespace kalmir {

namespace {

using namespace tv::literals;

constexpr int kBoxWidth = 60;

}  // namespace

void TCallerApp::OfferBookSideFile() {
  auto* window = static_cast<TBookWindow*>(BookWindow);
  if (!window || !window->BookView || !BookSideFileOffered(Folder.Book)) return;
  const std::string name = BookSideFileName(Folder.Book);
  const std::string question =
      std::string(
          "Прошлый сеанс был прерван, а изменения записной книжки не сохранены. Они "
          "остались в файле "_cp) +
      name + std::string(". Загрузить их вместо книжки из "_cp) + Folder.Book.Name + "?";
  if (tv::MessageBoxFit(kBoxWidth, question,
                        tv::mfConfirmation | tv::mfYesButton | tv::mfNoButton) != tv::cmYes) {
    DeclineBookSideFile(Folder.Book);
    return;
  }
  TBookRead outcome;
  TBookCollection* book = ReadBookSideFile(Folder.Book, outcome);
  if (!book) {
    tv::MessageBox(std::string("Не могу открыть файл "_cp) + name + " !!!",
                   tv::mfError | tv::mfOKButton);
    return;
  }
  TBookView& view = *window->BookView;
  delete view.Book;
  view.Book = book;
  view.UpdateLimit();
  view.DrawView();
  BookModified = true;
  TBookView::AnnounceChange();
}

}  // namespace kalmir
