// Support for the tests of the phone book file and of its loading and saving: records as the
// file holds them, the phone book as text, and what the current folder holds.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>
#include <vector>

#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_record.h"

namespace kalmir::testing {

// The 48 bytes of one record of the file.
inline std::string Rec(std::string_view phone, std::string_view comment) {
  TBookRec rec;
  rec.Phone.Assign(phone);
  rec.Comment.Assign(comment);
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// "Phone|Comment" of every entry, in index order.
inline std::vector<std::string> Entries(const TBookCollection& book) {
  std::vector<std::string> out;
  for (int i = 0; i < book.Count(); ++i)
    out.push_back(book.GetField(i, 0) + "|" + book.GetField(i, 1));
  return out;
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
