#include "views/calllog/book_comment.h"

#include "models/phonebook/book_entry.h"
#include "vocabulary/program_windows.h"

namespace kalmir {

std::string BookComment(tv::TView* bookView, std::string_view number) {
  if (bookView == nullptr || BookOfView == nullptr) return {};
  const TBookCollection* book = BookOfView(bookView);
  return book == nullptr ? std::string() : CommentFor(*book, number);
}

}  // namespace kalmir
