#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/run_error.h"

namespace platform {

namespace {

int ReadFailure(int err) { return err == EIO ? kIoReadError : IoErrorFromErrno(err); }
int WriteFailure(int err) { return err == EIO ? kIoWriteError : IoErrorFromErrno(err); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The system says "no such file" for a missing folder too; DOS told the two apart.
int OpenFailure(const std::string& path, int err) {
  if (err == ENOENT) {
    struct stat st;
    if (stat(FolderOf(path).c_str(), &st) != 0) return kIoPathNotFound;
  }
  return IoErrorFromErrno(err);
}

// Writes every byte or reports why not; a write that makes no progress is a write error.
int WriteAll(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, offset);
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

}  // namespace

TRecordFile::TRecordFile(std::size_t recordSize) : RecSize(recordSize) {}

TRecordFile::~TRecordFile() { Close(); }

int TRecordFile::Open(std::string_view name, int flags) {
  if (IsOpen()) Close();
  const std::string path(name);
  int fd;
  do {
    fd = open(path.c_str(), flags | O_RDWR | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenFailure(path, errno);
  Fd = fd;
  Pos = 0;
  return kIoOk;
}

int TRecordFile::Reset(std::string_view name) { return Open(name, 0); }

int TRecordFile::Rewrite(std::string_view name) { return Open(name, O_CREAT | O_TRUNC); }

int TRecordFile::Seek(TRecordNo recordNo) {
  if (!IsOpen()) return kIoFileNotOpen;
  if (recordNo < 0 || recordNo > LLONG_MAX / static_cast<TRecordNo>(RecSize)) return kIoSeekError;
  Pos = recordNo;
  return kIoOk;
}

int TRecordFile::Read(void* record) { return ReadRecords(record, 1); }

int TRecordFile::ReadRecords(void* records, std::size_t count) {
  if (!IsOpen()) return kIoFileNotOpen;
  if (count > static_cast<std::size_t>(SSIZE_MAX) / RecSize) return kIoReadError;
  auto* out = static_cast<char*>(records);
  const std::size_t size = count * RecSize;
  std::size_t done = 0;
  const off_t start = static_cast<off_t>(Pos) * static_cast<off_t>(RecSize);
  while (done < size) {
    const ssize_t n = pread(Fd, out + done, size - done, start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (n == 0) return kIoReadError;  // a record is not wholly in the file
    done += static_cast<std::size_t>(n);
  }
  Pos += static_cast<TRecordNo>(count);
  return kIoOk;
}

int TRecordFile::Write(const void* record) {
  if (!IsOpen()) return kIoFileNotOpen;
  const off_t start = static_cast<off_t>(Pos) * static_cast<off_t>(RecSize);
  const int rc = WriteAll(Fd, static_cast<const char*>(record), RecSize, start);
  if (rc == kIoOk) ++Pos;
  return rc;
}

int TRecordFile::Size(TRecordNo& count) const {
  if (!IsOpen()) return kIoFileNotOpen;
  struct stat st;
  if (fstat(Fd, &st) != 0) return ReadFailure(errno);
  count = static_cast<TRecordNo>(st.st_size) / static_cast<TRecordNo>(RecSize);
  return kIoOk;
}

int TRecordFile::Close() {
  if (!IsOpen()) return kIoFileNotOpen;
  const int fd = Fd;
  Fd = -1;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (close(fd) != 0 && errno != EINTR) return WriteFailure(errno);
  return kIoOk;
}

void CheckedSeek(TRecordFile& file, TRecordNo recordNo) { CheckIo(file.Seek(recordNo)); }
void CheckedRead(TRecordFile& file, void* record) { CheckIo(file.Read(record)); }
void CheckedReadRecords(TRecordFile& file, void* records, std::size_t count) {
  CheckIo(file.ReadRecords(records, count));
}
void CheckedWrite(TRecordFile& file, const void* record) { CheckIo(file.Write(record)); }
TRecordNo CheckedSize(const TRecordFile& file) {
  TRecordNo count = 0;
  CheckIo(file.Size(count));
  return count;
}
void CheckedClose(TRecordFile& file) { CheckIo(file.Close()); }

TReplaceResult ReplaceFile(std::string_view name, std::string_view contents) {
  std::string target(name);
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = realpath(target.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }

  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // A new file gets what open(O_CREAT, 0666) would give it. The program has one thread, so
    // reading the mask by setting it back at once is safe.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  std::string temp = target + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {OpenFailure(target, errno), false};

  int rc = WriteAll(fd, contents.data(), contents.size(), 0);
  if (rc == kIoOk && fchmod(fd, mode) != 0) rc = WriteFailure(errno);
  if (rc == kIoOk && fsync(fd) != 0) rc = WriteFailure(errno);
  if (close(fd) != 0 && rc == kIoOk && errno != EINTR) rc = WriteFailure(errno);
  if (rc == kIoOk && rename(temp.c_str(), target.c_str()) != 0) rc = WriteFailure(errno);
  if (rc != kIoOk) {
    unlink(temp.c_str());
    return {rc, true};
  }

  // The rename is what makes the new file the file; flushing the folder makes it last. Some
  // file systems cannot flush a folder, and the replacement has happened by now either way.
  const int dirFd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return {kIoOk, true};
}

}  // namespace platform
