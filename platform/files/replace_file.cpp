#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/file_write.h"
#include "platform/runtime/run_error.h"

namespace platform {

namespace {

TReplaceResult ReplaceWhole(TReplacingFile& file, int opened, std::string_view contents) {
  if (opened != kIoOk) return {opened, false, {}};
  int rc = file.Reserve(contents.size());
  if (rc == kIoOk) rc = file.Write(contents);
  if (rc == kIoOk) rc = file.Commit();
  return {rc, true, rc == kIoOk ? file.Written() : TFileStamp{}};
}

}  // namespace

TReplaceResult ReplaceFile(std::string_view name, std::string_view contents) {
  // The phone book and the settings are regular files: a FIFO or a device under their name is
  // refused as a file that cannot be opened for writing, never written into (an export's
  // output, streamed, may be one).
  struct stat st;
  if (stat(std::string(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return {kIoAccessDenied, false, {}};
  TReplacingFile file;
  const int opened = file.Open(name);
  return ReplaceWhole(file, opened, contents);
}

TReplaceResult ReplaceOwnFile(std::string_view name, std::string_view contents) {
  TReplacingFile file;
  const int opened = file.OpenOwn(name);
  return ReplaceWhole(file, opened, contents);
}

int CreateNewFile(std::string_view name, std::string_view contents) {
  const std::string path(name);
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenFailure(path, errno);
  int rc = WriteAllAt(fd, contents.data(), contents.size(), 0);
  if (rc == kIoOk && fsync(fd) != 0) rc = WriteFailure(errno);
  if (close(fd) != 0 && rc == kIoOk && errno != EINTR) rc = WriteFailure(errno);
  if (rc != kIoOk) {
    const int saved = errno;  // the caller may want the system's own words for it
    unlink(path.c_str());
    errno = saved;
  }
  return rc;
}

}  // namespace platform
