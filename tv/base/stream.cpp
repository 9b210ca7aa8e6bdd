#include "tv/base/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tv {

void TStream::Error(int code, int info) {
  if (Status != stOk) return;
  Status = code;
  ErrorInfo = info;
}

namespace {

int OpenFlags(uint16_t mode) {
  switch (mode) {
    case stCreate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case stOpenRead:
      return O_RDONLY;
    case stOpenWrite:
      return O_WRONLY;
    case stOpen:
      return O_RDWR;
    default:
      return -1;
  }
}

}  // namespace

TDosStream::TDosStream(const std::string& fileName, uint16_t mode) {
  const int flags = OpenFlags(mode);
  if (flags < 0) {
    Error(stInitError, EINVAL);
    return;
  }
  // Without waiting: opening a FIFO would otherwise wait for its other end.
  do {
    Fd = ::open(fileName.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    Error(stInitError, errno);
    return;
  }
  // A stream is a file of bytes with a position: a FIFO, a device or a folder is none, and
  // reading one could wait for ever.
  struct stat st;
  if (fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Error(stInitError, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    ::close(Fd);
    Fd = -1;
    return;
  }
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
}

TDosStream::~TDosStream() {
  if (Fd >= 0) ::close(Fd);
}

bool TDosStream::Read(void* buf, size_t count) {
  auto* out = static_cast<char*>(buf);
  size_t done = 0;
  while (Status == stOk && done < count) {
    const ssize_t n = ::read(Fd, out + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      Error(stReadError, 0);
    } else if (errno != EINTR) {
      Error(stReadError, errno);
    }
  }
  if (done < count) std::memset(out + done, 0, count - done);
  return Status == stOk;
}

bool TDosStream::Write(const void* buf, size_t count) {
  const auto* in = static_cast<const char*>(buf);
  size_t done = 0;
  while (Status == stOk && done < count) {
    const ssize_t n = ::write(Fd, in + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      Error(stWriteError, n == 0 ? EIO : errno);
    }
  }
  return Status == stOk;
}

void TDosStream::Seek(int64_t pos) {
  if (Status != stOk) return;
  if (pos < 0 || ::lseek(Fd, static_cast<off_t>(pos), SEEK_SET) < 0)
    Error(stError, pos < 0 ? EINVAL : errno);
}

int64_t TDosStream::GetPos() {
  if (Status != stOk) return 0;
  const off_t pos = ::lseek(Fd, 0, SEEK_CUR);
  if (pos < 0) {
    Error(stError, errno);
    return 0;
  }
  return pos;
}

int64_t TDosStream::GetSize() {
  if (Status != stOk) return 0;
  struct stat st {};
  if (::fstat(Fd, &st) < 0) {
    Error(stError, errno);
    return 0;
  }
  return st.st_size;
}

bool TMemoryStream::Read(void* buf, size_t count) {
  auto* out = static_cast<char*>(buf);
  size_t done = 0;
  if (Status == stOk) {
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(Bytes.size()) - Pos);
    done = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(count)));
    if (done > 0) std::memcpy(out, Bytes.data() + Pos, done);
    Pos += static_cast<int64_t>(done);
    if (done < count) Error(stReadError, 0);
  }
  if (done < count) std::memset(out + done, 0, count - done);
  return Status == stOk;
}

bool TMemoryStream::Write(const void*, size_t count) {
  if (count > 0) Error(stWriteError, EBADF);
  return Status == stOk;
}

void TMemoryStream::Seek(int64_t pos) {
  if (Status != stOk) return;
  if (pos < 0)
    Error(stError, EINVAL);
  else
    Pos = pos;
}

int64_t TMemoryStream::GetPos() { return Status == stOk ? Pos : 0; }

int64_t TMemoryStream::GetSize() { return Status == stOk ? static_cast<int64_t>(Bytes.size()) : 0; }

}  // namespace tv
