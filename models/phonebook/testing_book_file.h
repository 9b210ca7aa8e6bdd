// Support for the tests of the phone book file and of its loading and saving: a temporary
// folder with the phone book named "KALMIR.BOO" in it, records as the file holds them, the
// phone book as text, a phone book that cannot be written whole, and what the folder holds.
#pragma once

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_record.h"
#include "platform/files/testing_support.h"

namespace kalmir::testing {

// A temporary folder of its own; the phone book is Book, "KALMIR.BOO" there, and counts as
// changed.
class TBookFolderTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    BookModified = true;
  }
  TBookFile Book{BoundBookName("KALMIR.BOO")};
};

// The 48 bytes of one record of the file.
inline std::string Rec(std::string_view phone, std::string_view comment) {
  TBookRec rec;
  rec.Phone.Assign(phone);
  rec.Comment.Assign(comment);
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// A phone book file of distinct numbers "1000000", "1000001", ..., extra more of them than the
// phone book holds.
inline std::string OversizedBookBytes(int extra) {
  std::string bytes;
  for (int i = 0; i < tv::TCollection::MaxCollectionSize + extra; ++i)
    bytes += Rec(std::to_string(1000000 + i), " ");
  return bytes;
}

// "Phone|Comment" of every entry, in index order.
inline std::vector<std::string> Entries(const TBookCollection& book) {
  std::vector<std::string> out;
  for (int i = 0; i < book.Count(); ++i)
    out.push_back(book.GetField(i, 0) + "|" + book.GetField(i, 1));
  return out;
}

// Ten entries, and from now on no file of this process grows past 100 bytes: a phone book
// whose writing fails half-way. For a child process only.
inline void FillPastTheFileSizeLimit(TBookCollection& book) {
  for (int i = 0; i < 10; ++i) book.Insert(new TBookEntry(std::to_string(i), "new"));
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{100, 100};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The names in the current folder, "." and ".." left out.
inline std::vector<std::string> FolderListing() {
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

}  // namespace kalmir::testing
