// The names of the service's log lines and outlets: the phone book's comments, from the phone
// book file as it stands on disk. A terminal program beside the service saves the book by
// writing a new file and renaming it over the old one, so before each use the file's identity,
// size and time are compared with those of the copy in memory, and a changed file is read
// again. A book that cannot be read leaves the names empty (logged once, until it can be read
// again); a half-written one never is read, as saving replaces the file whole.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "models/phonebook/book_entry.h"
#include "platform/replace_file.h"
#include "service/service_log.h"

namespace kalmir {

class TBookNames {
 public:
  // path: the phone book file (BookFileName of the settings).
  TBookNames(std::string path, const TServiceLog& log);

  // The comment (cp866) for number, or empty; reads the file again first when it changed.
  std::string CommentFor(std::string_view number);
  // Reads the file again whether or not it changed; a new path for a changed setting.
  void Reload();
  void Reload(std::string path);

  // Numbers in the book as last read.
  int Count() const;

 private:
  void Refresh(bool force);

  std::string Path_;
  const TServiceLog& Log_;
  std::unique_ptr<TBookCollection> Book_;
  platform::TFileStamp Read_;  // the file as last read
  bool Loaded_ = false;
  bool FailureLogged_ = false;
};

}  // namespace kalmir
