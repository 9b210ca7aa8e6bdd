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
bool SideFileStat(struct stat& st) {
  return lstat(BookSideFileName().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

}  // namespace

std::string BookSideFileName() { return BookFileName + ".save"; }

bool WriteBookSideFile(const TBookCollection& book) {
  return BookNameAllowed(BookSideFileName()) &&
         platform::ReplaceOwnFile(BookSideFileName(), BookFileBytes(book)).Code == platform::kIoOk;
}

bool BookSideFileOffered() {
  struct stat side, book;
  if (!SideFileStat(side)) return false;
  if (stat(BookFileName.c_str(), &book) == 0 && !Newer(side.st_mtim, book.st_mtim)) return false;
  return ReadSmallFile(DeclinedName()) != MarkerText(side);
}

TBookCollection* ReadBookSideFile(TBookRead& outcome) {
  return ReadOwnBookFile(BookSideFileName(), outcome);
}

bool DeclineBookSideFile() {
  struct stat side;
  if (!SideFileStat(side)) return false;
  return platform::ReplaceOwnFile(DeclinedName(), MarkerText(side)).Code == platform::kIoOk;
}

}  // namespace kalmir
