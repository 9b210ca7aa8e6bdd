#include "platform/record_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/run_error.h"

namespace platform {

namespace {

int ReadFailure(int err) { return err == EIO ? kIoReadError : IoErrorFromErrno(err); }

}  // namespace

TRecordBlockReader::~TRecordBlockReader() {
  if (IsOpen()) Close();
}

int TRecordBlockReader::Open(std::string_view name) {
  if (IsOpen()) Close();
  const std::string path(name);
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) {
      const std::size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : path.substr(0, slash);
      struct stat st;
      if (stat(folder.c_str(), &st) != 0) return kIoPathNotFound;
    }
    return IoErrorFromErrno(errno);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kIoAccessDenied;
  }
  Fd = fd;
  return kIoOk;
}

int TRecordBlockReader::Size(TRecordNo& count) const {
  if (!IsOpen()) return kIoFileNotOpen;
  struct stat st;
  if (fstat(Fd, &st) != 0) return ReadFailure(errno);
  count = static_cast<TRecordNo>(st.st_size) / static_cast<TRecordNo>(RecSize);
  return kIoOk;
}

int TRecordBlockReader::Read(TRecordNo first, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (!IsOpen()) return kIoFileNotOpen;
  if (first < 0 || first > LLONG_MAX / static_cast<TRecordNo>(RecSize)) return kIoSeekError;
  auto* out = static_cast<char*>(buffer);
  const std::size_t want = count * RecSize;
  const off_t start = static_cast<off_t>(first) * static_cast<off_t>(RecSize);
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = pread(Fd, out + done, want - done, start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<std::size_t>(n);
  }
  got = done / RecSize;
  return kIoOk;
}

int TRecordBlockReader::Close() {
  if (!IsOpen()) return kIoFileNotOpen;
  const int fd = Fd;
  Fd = -1;
  if (close(fd) != 0 && errno != EINTR) return IoErrorFromErrno(errno);
  return kIoOk;
}

}  // namespace platform
