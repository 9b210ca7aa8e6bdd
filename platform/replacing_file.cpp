#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/file_write.h"
#include "platform/run_error.h"
#include "platform/safe_open.h"

namespace platform {

namespace {

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden name beside the target that the new contents are given before the rename: a
// leading dot keeps it out of listings and globs, the suffix says what it is.
std::string HiddenName(const std::string& target, unsigned serial) {
  char tail[40];
  std::snprintf(tail, sizeof tail, ".%ld-%u.part", static_cast<long>(getpid()), serial);
  return FolderOf(target) + "/." + BaseOf(target) + tail;
}

// Gives the unnamed file at fd a name. Through /proc first, which any user may do; a process
// without /proc but with the privilege takes the descriptor's own path.
int LinkUnnamed(int fd, const std::string& name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

bool FolderRefusesNewNames(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

TReplacingFile::~TReplacingFile() { Abandon(); }

int TReplacingFile::Fail(int code) {
  Abandon();
  return code;
}

int TReplacingFile::Open(std::string_view name) {
  Abandon();
  Temp.clear();
  Direct = Unnamed = Existed = false;
  if (const int refused = ReplacedFileOf(std::string(name), Target))
    return IoErrorFromErrno(refused);

  struct stat st;
  if (stat(Target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kIoAccessDenied;
    if (faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) return kIoAccessDenied;
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return OpenInPlace();
    Existed = true;
    Mode = st.st_mode & 07777;
    Owner = st.st_uid;
    Group = st.st_gid;
  } else {
    if (errno != ENOENT) return IoErrorFromErrno(errno);
    if (stat(FolderOf(Target).c_str(), &st) != 0) return kIoPathNotFound;
    Mode = NewFileMode();
  }

  int fd;
  do {
    fd = open(FolderOf(Target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    Fd = fd;
    Unnamed = true;
    return kIoOk;
  }
  if (FolderRefusesNewNames(errno)) return Existed ? OpenInPlace() : IoErrorFromErrno(errno);

  // No unnamed files on this file system: a hidden name from the start.
  Temp = FolderOf(Target) + "/." + BaseOf(Target) + ".XXXXXX";
  fd = mkostemp(Temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    Temp.clear();
    if (FolderRefusesNewNames(err) && Existed) return OpenInPlace();
    return IoErrorFromErrno(err);
  }
  Fd = fd;
  return kIoOk;
}

int TReplacingFile::OpenInPlace() {
  const int fd = OpenDataFile(Target, O_WRONLY | O_TRUNC);
  if (fd < 0) return IoErrorFromErrno(errno);
  Fd = fd;
  Direct = true;
  return kIoOk;
}

int TReplacingFile::Write(std::string_view bytes) {
  if (!IsOpen()) return kIoFileNotOpen;
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = write(Fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(WriteFailure(errno));
    }
    if (n == 0) return Fail(kIoWriteError);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return kIoOk;
}

int TReplacingFile::Commit() {
  if (!IsOpen()) return kIoFileNotOpen;
  if (Direct) {
    // A terminal or a pipe cannot be flushed to a disk; that is no failure.
    if (fsync(Fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(WriteFailure(errno));
    const int fd = Fd;
    Fd = -1;
    if (close(fd) != 0 && errno != EINTR) return WriteFailure(errno);
    return kIoOk;
  }

  // The owner first: changing it clears set-id bits that the mode then puts back. Only root
  // may give a file away, so for anyone else this is as far as the system lets it go.
  if (Existed && (Owner != geteuid() || Group != getegid())) {
    if (fchown(Fd, Owner, Group) != 0 && fchown(Fd, static_cast<uid_t>(-1), Group) != 0) {
      // The new file stays the writer's, as a file the writer created would be.
    }
  }
  if (fchmod(Fd, Mode) != 0) return Fail(WriteFailure(errno));
  if (fsync(Fd) != 0) return Fail(WriteFailure(errno));

  if (Unnamed) {
    int err = EEXIST;
    for (unsigned serial = static_cast<unsigned>(std::time(nullptr)); err == EEXIST; ++serial) {
      Temp = HiddenName(Target, serial);
      err = LinkUnnamed(Fd, Temp);
    }
    if (err != 0) {
      Temp.clear();
      return Fail(WriteFailure(err));
    }
    Unnamed = false;
  }

  const int fd = Fd;
  Fd = -1;
  if (close(fd) != 0 && errno != EINTR) return Fail(WriteFailure(errno));
  if (rename(Temp.c_str(), Target.c_str()) != 0) return Fail(WriteFailure(errno));
  Temp.clear();

  // The rename is what makes the new file the file; flushing the folder makes it last.
  SyncFolderOf(Target);
  return kIoOk;
}

void TReplacingFile::Abandon() {
  if (Fd >= 0) {
    close(Fd);
    Fd = -1;
  }
  if (!Temp.empty()) {
    unlink(Temp.c_str());
    Temp.clear();
  }
  Unnamed = false;
}

}  // namespace platform
