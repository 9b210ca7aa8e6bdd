// A caller's name from a phone book file as it stands on disk, for whoever has no book in
// memory (the service's log lines and outlets): the comments, searched as CommentFor does. A
// terminal program beside it saves the book by writing a new file and renaming it over the
// old one, so before each use the file's stamp (platform::StampOf: identity, size and time)
// is compared with that of the copy in memory, and a changed file is read again. A book that
// cannot be read leaves the names empty; a half-written one never is read, as saving replaces
// the file whole.
//
// Each read is told to renewed, when given: what the owner's log says about the book.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_file.h"
#include "platform/files/replace_file.h"

namespace kalmir {

// One read of the book's file.
struct TBookRenewal {
  std::string Path;
  bool Read = false;       // false: the file cannot be read; told once until it can again
  bool First = false;      // the first book this lookup read
  bool FirstPart = false;  // more numbers than a book holds: the first of them were read
  int Numbers = 0;         // numbers in the book, the leading entries not counted
};

class TBookNames {
 public:
  using TRenewed = std::function<void(const TBookRenewal&)>;

  // book: the phone book file the settings name, under their bound (book_file.h).
  explicit TBookNames(TBookFileName book, TRenewed renewed = {});

  // The comment (cp866) for number, or empty; reads the file again first when it changed.
  std::string CommentFor(std::string_view number);
  // Reads the file again whether or not it changed; a new path for a changed setting.
  void Reload();
  void Reload(TBookFileName book);

  // Numbers in the book as last read.
  int Count() const;

 private:
  void Refresh(bool force);

  TBookFileName File_;
  TRenewed Renewed_;
  std::unique_ptr<TBookCollection> Book_;
  platform::TFileStamp Read_;  // the file as last read
  bool Loaded_ = false;
  bool FailureTold_ = false;
};

}  // namespace kalmir
