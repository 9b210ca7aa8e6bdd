#include "models/phonebook/book_side_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/files/record_file.h"
#include "platform/files/safe_open.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

std::string DeclinedName(const TBookFileName& book) { return BookSideFileName(book) + ".declined"; }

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
  const int fd = platform::OpenOwnFile(name, O_RDONLY);
  if (fd < 0) return text;
  char buf[128];
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  if (n > 0) text.assign(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// The side file's status, when it is one the program may have written: a regular file with
// one name, never a link.
bool SideFileStat(const TBookFileName& book, struct stat& st) {
  return lstat(BookSideFileName(book).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

}  // namespace

std::string BookSideFileName(const TBookFileName& book) { return book.Name + ".save"; }

bool WriteBookSideFile(const TBookFileName& file, const TBookCollection& book) {
  const std::string side = BookSideFileName(file);
  return file.Allows(side) &&
         platform::ReplaceOwnFile(side, BookFileBytes(book)).Code == platform::kIoOk;
}

bool BookSideFileOffered(const TBookFileName& book) {
  struct stat side, file;
  if (!SideFileStat(book, side)) return false;
  if (stat(book.Name.c_str(), &file) == 0 && !Newer(side.st_mtim, file.st_mtim)) return false;
  return ReadSmallFile(DeclinedName(book)) != MarkerText(side);
}

TBookCollection* ReadBookSideFile(const TBookFileName& book, TBookRead& outcome) {
  TBookFileName side = book;
  side.Name = BookSideFileName(book);
  return ReadOwnBookFile(side, outcome);
}

bool DeclineBookSideFile(const TBookFileName& book) {
  struct stat side;
  if (!SideFileStat(book, side)) return false;
  return platform::ReplaceOwnFile(DeclinedName(book), MarkerText(side)).Code == platform::kIoOk;
}

}  // namespace kalmir
