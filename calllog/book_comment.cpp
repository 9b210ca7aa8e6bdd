#include "calllog/book_comment.h"

#include "phonebook/book_entry.h"
#include "vocabulary/program_windows.h"

namespace kalmir {

std::string BookComment(tv::TView* bookView, std::string_view number) {
  if (bookView == nullptr || BookOfView == nullptr) return {};
  const TBookCollection* book = BookOfView(bookView);
  int index = 0;
  if (book == nullptr || !book->Search(number, index)) return {};
  return book->GetField(index, TBookCollection::kCommentField);
}

}  // namespace kalmir
