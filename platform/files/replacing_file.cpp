#include "platform/files/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "platform/files/file_write.h"
#include "platform/files/safe_open.h"
#include "platform/runtime/run_error.h"

namespace platform {

namespace {

constexpr std::string_view kTempSuffix = ".kalmir-tmp";
constexpr int kTempRandomChars = 6;
constexpr std::string_view kTempAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The folders (resolved) whose leftovers a clean-up removes: there the temporary files are
// named from the start. The program has one thread.
std::set<std::string>& CleanedFolders() {
  static std::set<std::string> folders;
  return folders;
}

TFileStamp StampOfStat(const struct stat& st) {
  TFileStamp s;
  s.Exists = true;
  s.Dev = st.st_dev;
  s.Ino = st.st_ino;
  s.Size = static_cast<int64_t>(st.st_size);
  s.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

// A failure that says only that this way of writing is not allowed here; writing the file in
// place may still be.
bool NotPermitted(int err) { return err == EACCES || err == EPERM || err == EROFS; }

bool IsTempName(std::string_view name) {
  // "." + at least one character + "." + the random part + the suffix.
  const std::size_t fixed = 1 + 1 + 1 + kTempRandomChars + kTempSuffix.size();
  if (name.size() < fixed || name[0] != '.') return false;
  if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
  const std::size_t random = name.size() - kTempSuffix.size() - kTempRandomChars;
  if (name[random - 1] != '.') return false;
  for (std::size_t i = random; i < random + kTempRandomChars; ++i)
    if (kTempAlphabet.find(name[i]) == std::string_view::npos) return false;
  return true;
}

std::string TempPattern(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return (slash == std::string::npos ? std::string() : FolderOf(target) + "/") + "." + base + "." +
         std::string(kTempRandomChars, 'X') + std::string(kTempSuffix);
}

// A new named temporary file beside target, locked; -1 with errno set when none can be made.
// A clean-up may have taken the name between its creation and the lock: then another one.
int CreateNamedTemp(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    temp = TempPattern(target);
    const int fd = mkostemps(temp.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    const bool linked = fstat(fd, &st) == 0 && st.st_nlink > 0;
    if (linked && flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    if (linked) unlink(temp.c_str());
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Gives the unnamed (and already locked) file at fd a temporary name beside target: 0 or an
// errno. Through /proc first, which any user may do; a process without /proc but with the
// privilege takes the descriptor's own path.
int NameUnnamed(int fd, const std::string& target, std::string& temp) {
  std::random_device seed;
  std::minstd_rand random(seed());
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempPattern(target);
    const std::size_t at = temp.size() - kTempSuffix.size() - kTempRandomChars;
    for (int i = 0; i < kTempRandomChars; ++i)
      temp[at + i] = kTempAlphabet[random() % kTempAlphabet.size()];
    if (linkat(AT_FDCWD, proc, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) continue;
    if (linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != EEXIST) break;
  }
  const int err = errno;
  temp.clear();
  return err;
}

// A temporary file beside target: named in a folder the clean-up knows, else unnamed where
// the file system has unnamed files. -1 with errno set when none can be made.
int CreateTemp(const std::string& target, std::string& temp) {
  temp.clear();
  const std::string folder = FolderOf(target);
  if (!CleanedFolders().count(ResolvedFolder(folder))) {
    int fd;
    do {
      fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      // Locked now, so that the name it gets for the rename is never taken for a leftover.
      if (flock(fd, LOCK_EX) == 0) return fd;
      const int err = errno;
      close(fd);
      errno = err;
      return -1;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  }
  return CreateNamedTemp(target, temp);
}

// Opens for writing what is there without blocking on a FIFO nobody reads; the descriptor
// blocks again afterwards.
int OpenExisting(const std::string& target, bool own) {
  const int fd =
      own ? OpenOwnFile(target, O_WRONLY) : OpenDataFile(target, O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0 && !own) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

TFileStamp StampOf(std::string_view name) {
  struct stat st;
  if (stat(std::string(name).c_str(), &st) != 0) return {};
  return StampOfStat(st);
}

TReplacingFile::~TReplacingFile() { Abandon(); }

int TReplacingFile::Fail(int code) {
  Abandon();
  return code;
}

int TReplacingFile::Open(std::string_view name) {
  Abandon();
  if (const int refused = ReplacedFileOf(std::string(name), Target))
    return IoErrorFromErrno(refused);
  return Start(false);
}

int TReplacingFile::OpenOwn(std::string_view name) {
  Abandon();
  Target = std::string(name);
  return Start(true);
}

int TReplacingFile::Start(bool own) {
  Temp.clear();
  Own = own;
  Direct = Existed = false;
  Seekable = true;
  Offset = 0;
  Stamp = {};

  struct stat st;
  Existed = (own ? lstat(Target.c_str(), &st) : stat(Target.c_str(), &st)) == 0;
  if (!Existed && errno != ENOENT) return OpenFailure(Target, errno);
  // Of the program's own files only a regular file with one name is the old file.
  if (own && Existed && !S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || st.st_nlink != 1))
    Existed = false;
  if (Existed) {
    // What opening it for writing would say, and nothing beyond.
    if (S_ISDIR(st.st_mode)) return kIoAccessDenied;
    if (faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) return IoErrorFromErrno(errno);
    // A rename would part the file from its other names, or put a file where a device was.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return OpenInPlace();
    Mode = st.st_mode & 07777;
  } else {
    Mode = NewFileMode();
  }

  const int fd = CreateTemp(Target, Temp);
  if (fd < 0) {
    const int err = errno;
    Temp.clear();
    // The folder takes no new file, but the file itself is writable.
    if (Existed && NotPermitted(err)) return OpenInPlace();
    return OpenFailure(Target, err);
  }
  Fd = fd;
  struct stat mine;
  if (fstat(Fd, &mine) != 0) return Fail(WriteFailure(errno));
  // The owner and group before a byte is written, so that a file that cannot keep them is
  // written in place from the start. Only root may give a file away, so this is also what
  // keeps a sticky folder's rename rule: a file of another owner is never renamed over.
  if (Existed && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
      fchown(Fd, st.st_uid, st.st_gid) != 0) {
    const int err = errno;
    Abandon();
    if (NotPermitted(err)) return OpenInPlace();
    return WriteFailure(err);
  }
  return kIoOk;
}

int TReplacingFile::OpenInPlace() {
  const int fd = OpenExisting(Target, Own);
  if (fd < 0) return OpenFailure(Target, errno);
  struct stat st;
  Seekable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  Fd = fd;
  Direct = true;
  Offset = 0;
  return kIoOk;
}

int TReplacingFile::Reserve(std::size_t size) {
  if (!IsOpen()) return kIoFileNotOpen;
  if (!Direct || !Seekable || size == 0) return kIoOk;
  if (fallocate(Fd, FALLOC_FL_KEEP_SIZE, Offset, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return Fail(WriteFailure(errno));
  return kIoOk;
}

int TReplacingFile::Write(std::string_view bytes) {
  if (!IsOpen()) return kIoFileNotOpen;
  if (Seekable) {
    if (const int rc = WriteAllAt(Fd, bytes.data(), bytes.size(), Offset)) return Fail(rc);
    Offset += static_cast<off_t>(bytes.size());
    return kIoOk;
  }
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

int TReplacingFile::FinishInPlace() {
  if (Seekable && ftruncate(Fd, Offset) != 0) return Fail(WriteFailure(errno));
  // A terminal or a pipe cannot be flushed to a disk; that is no failure.
  if (fsync(Fd) != 0 && (Seekable || (errno != EINVAL && errno != EROFS)))
    return Fail(WriteFailure(errno));
  struct stat st;
  const bool stamped = fstat(Fd, &st) == 0;
  const int fd = Fd;
  Fd = -1;
  if (close(fd) != 0 && errno != EINTR) return WriteFailure(errno);
  if (stamped) Stamp = StampOfStat(st);
  return kIoOk;
}

int TReplacingFile::Commit() {
  if (!IsOpen()) return kIoFileNotOpen;
  if (Direct) return FinishInPlace();

  if (fchmod(Fd, Mode) != 0) return Fail(WriteFailure(errno));
  if (fsync(Fd) != 0) return Fail(WriteFailure(errno));
  if (Temp.empty()) {
    if (const int err = NameUnnamed(Fd, Target, Temp)) return Fail(WriteFailure(err));
  }
  struct stat st;
  const bool stamped = fstat(Fd, &st) == 0;
  if (rename(Temp.c_str(), Target.c_str()) != 0) return Fail(WriteFailure(errno));
  Temp.clear();
  // The lock goes with the descriptor, after the rename: a clean-up never sees the file
  // unlocked under its temporary name.
  const int fd = Fd;
  Fd = -1;
  close(fd);
  if (stamped) Stamp = StampOfStat(st);
  // The rename is what makes the new file the file; flushing the folder makes it last.
  SyncFolderOf(Target);
  return kIoOk;
}

void TReplacingFile::Abandon() {
  if (!Temp.empty()) {
    unlink(Temp.c_str());
    Temp.clear();
  }
  if (Fd >= 0) {
    close(Fd);
    Fd = -1;
  }
}

int RemoveStaleReplacements(std::string_view folder) {
  const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
  const std::string resolved = ResolvedFolder(dir);
  if (!resolved.empty()) CleanedFolders().insert(resolved);
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  const int dirFd = dirfd(d);
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!IsTempName(e->d_name)) continue;
    const int fd = openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // Only a plain file that nobody holds, and only while the name is still that file.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        unlinkat(dirFd, e->d_name, 0) == 0)
      ++removed;
    close(fd);
  }
  closedir(d);
  return removed;
}

}  // namespace platform
