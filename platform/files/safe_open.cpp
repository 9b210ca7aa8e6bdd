#include "platform/files/safe_open.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/file_write.h"

namespace platform {

namespace {

// As many links as the kernel follows for one name.
constexpr int kMaxLinks = 40;

class TFd {
 public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  operator int() const { return Fd; }

 private:
  int Fd;
};

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Trusted(uid_t owner) { return owner == geteuid() || owner == 0; }

// The group is this user's own private group (its name the user's, no other member listed),
// as many systems give every user: its write bit lets nobody else in.
bool PrivateGroup(gid_t gid) {
  const passwd* user = getpwuid(geteuid());
  if (!user || user->pw_gid != gid) return false;
  const std::string name = user->pw_name;
  const group* g = getgrgid(gid);
  if (!g || name != g->gr_name) return false;
  for (char** member = g->gr_mem; *member; ++member)
    if (name != *member) return false;
  return true;
}

// Others than this user and root may write a file or folder of this status.
bool WritableByOthers(const struct stat& st) {
  if (st.st_mode & S_IWOTH) return true;
  return (st.st_mode & S_IWGRP) && !PrivateGroup(st.st_gid);
}

}  // namespace

bool OpenToOthers(const struct stat& folder) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH | S_ISVTX)) != 0;
}

bool LinkTrusted(const struct stat& link, const struct stat& folder) {
  return Trusted(link.st_uid) || link.st_uid == folder.st_uid;
}

TLinkEnd FollowDataLinks(const std::string& path) {
  TLinkEnd end;
  std::string name = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    end.Name = name;
    const std::string base = BaseOf(name);
    // A name that cannot be looked at here is left to the open, which says why.
    if (base.empty() || base == "." || base == "..") {
      struct stat st;
      end.Exists = stat(name.c_str(), &st) == 0;
      return end;
    }
    const std::string folder = FolderOf(name);
    const TFd dir(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir < 0) return end;
    // The link itself, held, so that its owner and its contents are of one and the same link
    // even while someone renames another one into its place.
    const TFd link(openat(dir, base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (link < 0 || fstat(link, &st) != 0) return end;
    if (!S_ISLNK(st.st_mode)) {
      end.Exists = true;
      return end;
    }
    struct stat where;
    struct statfs fs;
    if (fstat(dir, &where) != 0) return end;
    if (fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
      end.KernelLink = true;
      end.Exists = stat(name.c_str(), &st) == 0;
      return end;
    }
    if (OpenToOthers(where) && !LinkTrusted(st, where)) {
      end.Error = EACCES;
      return end;
    }
    char target[PATH_MAX];
    const ssize_t n = readlinkat(link, "", target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
      end.Error = n < 0 ? errno : ENAMETOOLONG;
      return end;
    }
    const std::string next(target, static_cast<std::size_t>(n));
    if (next.front() == '/' || folder == ".")
      name = next;
    else
      name = (folder == "/" ? "" : folder) + "/" + next;
  }
  end.Error = ELOOP;
  return end;
}

int OpenDataFile(const std::string& path, int flags, mode_t mode) {
  // A name that is no link, the usual case, costs one open.
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != ELOOP) return fd;
  // A link: its end, opened without following anything more, so that a link put in the end's
  // place meanwhile is not followed unjudged; then the way is walked again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TLinkEnd end = FollowDataLinks(path);
    if (end.Error != 0) {
      errno = end.Error;
      return -1;
    }
    do {
      fd = open(end.Name.c_str(), flags | O_CLOEXEC | (end.KernelLink ? 0 : O_NOFOLLOW), mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  return -1;
}

int OpenOwnFile(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
              mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) errno = EACCES;
    return -1;
  }
  struct stat st;
  int refused = 0;
  if (fstat(fd, &st) != 0)
    refused = errno;
  else if (S_ISDIR(st.st_mode))
    refused = EISDIR;
  else if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
    refused = EACCES;
  else if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    refused = errno;
  else if ((flags & O_TRUNC) && st.st_size != 0 && ftruncate(fd, 0) != 0)
    refused = errno;
  if (refused != 0) {
    close(fd);
    errno = refused;
    return -1;
  }
  return fd;
}

bool OthersMayChange(const std::string& path) {
  struct stat file, folder;
  const bool exists = stat(path.c_str(), &file) == 0;
  if (exists && (!Trusted(file.st_uid) || WritableByOthers(file))) return true;
  if (stat(FolderOf(path).c_str(), &folder) != 0) return true;
  if (!Trusted(folder.st_uid)) return true;
  if (!WritableByOthers(folder)) return false;
  // A sticky folder lets others replace only their own files.
  return !(folder.st_mode & S_ISVTX) || !exists;
}

std::string ResolvedFolder(const std::string& folder) {
  char* resolved = realpath(folder.c_str(), nullptr);
  if (!resolved) return "";
  std::string path = resolved;
  std::free(resolved);
  return path;
}

bool StaysWithin(const std::string& root, const std::string& name) {
  if (root.empty()) return false;
  const std::string base = BaseOf(name);
  if (base.empty() || base == "." || base == "..") return false;
  const std::string folder = ResolvedFolder(FolderOf(name));
  if (folder.empty()) return false;
  if (folder == root) return true;
  const std::string prefix = root == "/" ? root : root + "/";
  return folder.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace platform
