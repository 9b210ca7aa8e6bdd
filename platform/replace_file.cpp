#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_write.h"
#include "platform/run_error.h"
#include "platform/safe_open.h"

namespace platform {

namespace {

constexpr std::string_view kTempSuffix = ".kalmir-tmp";
constexpr int kTempRandomChars = 6;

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
bool NotPermitted(int err) { return err == EACCES || err == EPERM; }

bool IsTempName(std::string_view name) {
  // "." + at least one character + "." + the random part + the suffix.
  const std::size_t fixed = 1 + 1 + 1 + kTempRandomChars + kTempSuffix.size();
  if (name.size() < fixed || name[0] != '.') return false;
  if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
  const std::size_t random = name.size() - kTempSuffix.size() - kTempRandomChars;
  if (name[random - 1] != '.') return false;
  for (std::size_t i = random; i < random + kTempRandomChars; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return false;
  }
  return true;
}

// A new temporary file beside target, locked; -1 with errno set when none can be made. A
// clean-up may have taken the name between its creation and the lock: then another one.
int CreateTemp(const std::string& target, std::string& temp) {
  const std::string folder = FolderOf(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 3; ++attempt) {
    temp = (slash == std::string::npos ? std::string() : folder + "/") + "." + base + "." +
           std::string(kTempRandomChars, 'X') + std::string(kTempSuffix);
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

// Writes contents over the file at target, which exists and is writable, and cuts it to their
// length.
TReplaceResult WriteInPlace(const std::string& target, std::string_view contents, bool own) {
  const int fd = own ? OpenOwnFile(target, O_WRONLY) : OpenDataFile(target, O_WRONLY | O_NOCTTY);
  if (fd < 0) return {OpenFailure(target, errno), false, {}};
  // A full disk is then found before a byte of the old file is gone.
  int rc = kIoOk;
  if (!contents.empty() &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(contents.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    rc = WriteFailure(errno);
  if (rc == kIoOk) rc = WriteAllAt(fd, contents.data(), contents.size(), 0);
  if (rc == kIoOk && ftruncate(fd, static_cast<off_t>(contents.size())) != 0)
    rc = WriteFailure(errno);
  if (rc == kIoOk && fsync(fd) != 0) rc = WriteFailure(errno);
  struct stat st;
  TFileStamp written;
  if (rc == kIoOk && fstat(fd, &st) == 0) written = StampOfStat(st);
  if (close(fd) != 0 && rc == kIoOk && errno != EINTR) rc = WriteFailure(errno);
  return {rc, true, rc == kIoOk ? written : TFileStamp{}};
}

// Replaces target: the end of the links of a data file, or a file of the program's own, of
// which only a regular file with one name is taken as the old file (anything else in its
// place, a link above all, is renamed over and never written through).
TReplaceResult Replace(const std::string& target, std::string_view contents, bool own) {
  struct stat st;
  bool exists = (own ? lstat(target.c_str(), &st) : stat(target.c_str(), &st)) == 0;
  if (own && exists && !S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || st.st_nlink != 1))
    exists = false;
  mode_t mode;
  bool inPlace = false;
  if (exists) {
    // What opening it for writing would say, and nothing beyond: a file that cannot be
    // written is not replaced either.
    if (!S_ISREG(st.st_mode)) return {kIoAccessDenied, false, {}};
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      return {IoErrorFromErrno(errno), false, {}};
    mode = st.st_mode & 07777;
    inPlace = st.st_nlink > 1;  // a rename would part the file from its other names
  } else {
    mode = NewFileMode();
  }

  if (!inPlace) {
    std::string temp;
    const int fd = CreateTemp(target, temp);
    if (fd < 0) {
      if (!(exists && NotPermitted(errno))) return {OpenFailure(target, errno), false, {}};
      inPlace = true;  // the folder takes no new file, but the file itself is writable
    } else {
      struct stat mine;
      int rc = fstat(fd, &mine) == 0 ? kIoOk : WriteFailure(errno);
      bool fallBack = false;
      // The owner and group first: a change of owner clears the set-ID bits that fchmod sets.
      if (rc == kIoOk && exists && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
          fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (NotPermitted(errno))
          fallBack = true;
        else
          rc = WriteFailure(errno);
      }
      if (rc == kIoOk && !fallBack) rc = WriteAllAt(fd, contents.data(), contents.size(), 0);
      if (rc == kIoOk && !fallBack && fchmod(fd, mode) != 0) rc = WriteFailure(errno);
      if (rc == kIoOk && !fallBack && fsync(fd) != 0) rc = WriteFailure(errno);
      TFileStamp written;
      if (rc == kIoOk && !fallBack && fstat(fd, &mine) == 0) written = StampOfStat(mine);
      if (rc == kIoOk && !fallBack && rename(temp.c_str(), target.c_str()) != 0) {
        if (exists && NotPermitted(errno))
          fallBack = true;  // a sticky folder keeps others' files from being renamed over
        else
          rc = WriteFailure(errno);
      }
      if (rc != kIoOk || fallBack) {
        unlink(temp.c_str());
        close(fd);
        if (!fallBack) return {rc, true, {}};
        inPlace = true;
      } else {
        // The lock goes with the descriptor, after the rename: a clean-up never sees the file
        // unlocked under its temporary name.
        close(fd);
        // The rename is what makes the new file the file; flushing the folder makes it last.
        SyncFolderOf(target);
        return {kIoOk, true, written};
      }
    }
  }
  return WriteInPlace(target, contents, own);
}

}  // namespace

TFileStamp StampOf(std::string_view name) {
  struct stat st;
  if (stat(std::string(name).c_str(), &st) != 0) return {};
  return StampOfStat(st);
}

TReplaceResult ReplaceFile(std::string_view name, std::string_view contents) {
  std::string target;
  if (const int refused = ReplacedFileOf(std::string(name), target))
    return {IoErrorFromErrno(refused), false, {}};
  return Replace(target, contents, false);
}

TReplaceResult ReplaceOwnFile(std::string_view name, std::string_view contents) {
  return Replace(std::string(name), contents, true);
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

int RemoveStaleReplacements(std::string_view folder) {
  const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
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
