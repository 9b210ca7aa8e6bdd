#include "service/book_names.h"

#include "models/phonebook/book_file.h"
#include "text/cp866.h"

namespace kalmir {

TBookNames::TBookNames(std::string path, const TServiceLog& log)
    : Path_(std::move(path)), Log_(log) {}

std::string TBookNames::CommentFor(std::string_view number) {
  Refresh(false);
  return Book_ ? kalmir::CommentFor(*Book_, number) : std::string();
}

void TBookNames::Reload() { Refresh(true); }

void TBookNames::Reload(std::string path) {
  Path_ = std::move(path);
  Refresh(true);
}

int TBookNames::Count() const { return Book_ ? Book_->Count() : 0; }

void TBookNames::Refresh(bool force) {
  const platform::TFileStamp now = platform::StampOf(Path_);
  if (!force && Loaded_ && now == Read_) return;

  TBookRead outcome;
  std::unique_ptr<TBookCollection> book(ReadBookFrom(Path_, outcome));

  const std::string shown = text::Utf8FromCp866(Path_);
  Read_ = now;
  Loaded_ = true;
  if (!book) {
    Book_.reset();
    if (!FailureLogged_)
      Log_.Fault("phone book " + shown + " cannot be read; calls are logged without names");
    FailureLogged_ = true;
    return;
  }
  const bool first = !Book_ && !FailureLogged_;
  Book_ = std::move(book);
  FailureLogged_ = false;
  // The two leading entries are placeholders, not numbers.
  const int numbers = Book_->Count() > 2 ? Book_->Count() - 2 : 0;
  const std::string what = "phone book " + shown + (first ? " read: " : " read again: ") +
                           std::to_string(numbers) + (numbers == 1 ? " number" : " numbers");
  if (outcome == TBookRead::FirstPart)
    Log_.Fault(what + ", the first of more than the book holds");
  else if (first)
    Log_.Detail(what);
  else
    Log_.Info(what);
}

}  // namespace kalmir
