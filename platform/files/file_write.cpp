/*
 * Holds the shared steps of writing and replacing files: a write loop over PWriteCall, the mapping
 * of errno values to I/O error numbers, and helpers for folders, links and file modes.
 * SyncFolderOf and OpenFailure both take a path's folder from FolderOf, so a bare name stands for
 * the current directory in each.
 */
#include "platform/files/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/safe_open.h"
#include "platform/runtime/run_error.h"

namespace platform {

TPWrite PWriteCall = &pwrite;

int WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = PWriteCall(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteFailure(errno);
    }
    // Zero bytes written sets no errno to go by, and trying again could loop for ever.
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

int ReplacedFileOf(const std::string& path, std::string& target) {
  const TLinkEnd end = FollowDataLinks(path);
  target = end.Exists ? end.Name : path;
  return end.Error;
}

mode_t NewFileMode() {
  // The mask can only be read by setting it; setting it back at once is safe while the
  // program has one thread.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void SyncFolderOf(const std::string& path) {
  const int dirFd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

int OpenFailure(const std::string& path, int err) {
  // ENOENT alone cannot say what is missing, so the folder is looked up: for nowhere/f, a failed
  // stat of nowhere gives kIoPathNotFound.
  if (err == ENOENT) {
    struct stat st;
    if (stat(FolderOf(path).c_str(), &st) != 0) return kIoPathNotFound;
  }
  return IoErrorFromErrno(err);
}

}  // namespace platform
