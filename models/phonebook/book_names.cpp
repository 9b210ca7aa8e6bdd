#include "models/phonebook/book_names.h"

#include "models/phonebook/book_file.h"

namespace kalmir {

TBookNames::TBookNames(TBookFileName book, TRenewed renewed)
    : File_(std::move(book)), Renewed_(std::move(renewed)) {}

std::string TBookNames::CommentFor(std::string_view number) {
  Refresh(false);
  return Book_ ? kalmir::CommentFor(*Book_, number) : std::string();
}

void TBookNames::Reload() { Refresh(true); }

void TBookNames::Reload(TBookFileName book) {
  File_ = std::move(book);
  Refresh(true);
}

int TBookNames::Count() const { return Book_ ? Book_->Count() : 0; }

void TBookNames::Refresh(bool force) {
  const platform::TFileStamp now = platform::StampOf(File_.Name);
  if (!force && Loaded_ && now == Read_) return;

  TBookRead outcome;
  std::unique_ptr<TBookCollection> book(ReadBookFrom(File_, outcome));

  Read_ = now;
  Loaded_ = true;
  TBookRenewal renewal;
  renewal.Path = File_.Name;
  if (!book) {
    Book_.reset();
    if (!FailureTold_ && Renewed_) Renewed_(renewal);
    FailureTold_ = true;
    return;
  }
  renewal.Read = true;
  renewal.First = !Book_ && !FailureTold_;
  Book_ = std::move(book);
  FailureTold_ = false;
  // The two leading entries are placeholders, not numbers.
  renewal.Numbers = Book_->Count() > 2 ? Book_->Count() - 2 : 0;
  renewal.FirstPart = outcome == TBookRead::FirstPart;
  if (Renewed_) Renewed_(renewal);
}

}  // namespace kalmir
