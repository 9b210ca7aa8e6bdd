#include "models/phonebook/book_side_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/record_file.h"
#include "platform/run_error.h"

namespace kalmir {

namespace {

std::string DeclinedName() { return BookSideFileName() + ".declined"; }

bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// What the marker says of a side file of this status.
std::string MarkerText(const struct stat& st) {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%09ld %lld\n", static_cast<long long>(st.st_mtim.tv_sec),
                static_cast<long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_size));
  return text;
}

std::string ReadSmallFile(const std::string& name) {
  std::string text;
  if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
    char buf[128];
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    text.assign(buf, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

std::string BookSideFileName() { return BookFileName + ".save"; }

bool WriteBookSideFile(const TBookCollection& book) {
  return platform::ReplaceFile(BookSideFileName(), BookFileBytes(book)).Code == platform::kIoOk;
}

bool BookSideFileOffered() {
  struct stat side, book;
  if (stat(BookSideFileName().c_str(), &side) != 0 || !S_ISREG(side.st_mode)) return false;
  if (stat(BookFileName.c_str(), &book) == 0 && !Newer(side.st_mtim, book.st_mtim)) return false;
  return ReadSmallFile(DeclinedName()) != MarkerText(side);
}

TBookCollection* ReadBookSideFile(TBookRead& outcome) {
  return ReadBookFrom(BookSideFileName(), outcome);
}

bool DeclineBookSideFile() {
  struct stat side;
  if (stat(BookSideFileName().c_str(), &side) != 0) return false;
  return platform::ReplaceFile(DeclinedName(), MarkerText(side)).Code == platform::kIoOk;
}

}  // namespace kalmir
