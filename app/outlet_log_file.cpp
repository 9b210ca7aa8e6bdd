#include "app/outlet_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/files/safe_open.h"
#include "text/utf8.h"

namespace kalmir {

namespace {

// The log is the program's own file in a folder others may write: never through a link.
int OpenForAppending(const std::string& path) {
  return platform::OpenOwnFile(path, O_WRONLY | O_APPEND | O_CREAT);
}

}  // namespace

TOutletLogFile::TOutletLogFile(std::string path, std::size_t limit)
    : Path_(std::move(path)), Limit_(limit) {}

void TOutletLogFile::Write(std::string_view line) const {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::string text(stamp, std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local));
  text::AppendWithoutControls(text, line);
  text += '\n';

  int fd = OpenForAppending(Path_);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0 &&
      static_cast<std::size_t>(st.st_size) + text.size() > Limit_) {
    close(fd);
    if (std::rename(Path_.c_str(), (Path_ + ".old").c_str()) != 0) return;
    fd = OpenForAppending(Path_);
    if (fd < 0) return;
  }
  // One write per line, so that a line is never cut by another writer's.
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  close(fd);
}

}  // namespace kalmir
