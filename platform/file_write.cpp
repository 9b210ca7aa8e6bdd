#include "platform/file_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/run_error.h"

namespace platform {

TPWrite PWriteCall = &pwrite;

int WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = PWriteCall(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteFailure(errno);
    }
    if (n == 0) return kIoWriteError;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return kIoOk;
}

int ReadFailure(int err) { return err == EIO ? kIoReadError : IoErrorFromErrno(err); }
int WriteFailure(int err) { return err == EIO ? kIoWriteError : IoErrorFromErrno(err); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int OpenFailure(const std::string& path, int err) {
  if (err == ENOENT) {
    struct stat st;
    if (stat(FolderOf(path).c_str(), &st) != 0) return kIoPathNotFound;
  }
  return IoErrorFromErrno(err);
}

}  // namespace platform
