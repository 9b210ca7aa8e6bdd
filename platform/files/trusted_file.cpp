#include "platform/files/trusted_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/access.h"
#include "platform/files/safe_open.h"

namespace platform {

namespace {

// Past this many links a walk is a loop, as the kernel counts it.
constexpr int kMaxLinks = 40;

// "uid N" where no account has the number: the reasons read "belongs to uid 1234".
std::string OwnerName(uid_t uid) { return AccountName(uid).value_or("uid " + std::to_string(uid)); }

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The parts of a path, last first, so that the next one to walk is at the back.
void PushParts(const std::string& path, std::vector<std::string>& todo) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
}

text::TStatus TrustedPart(const std::string& path, const struct stat& st, uid_t user) {
  if (st.st_uid != user && st.st_uid != 0) {
    return text::Failure(path + " belongs to " + OwnerName(st.st_uid));
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return text::Failure(path + " may be written by its group or others (mode " +
                         ModeText(st.st_mode) + ")");
  }
  return {};
}

}  // namespace

text::TStatus TrustedFile(const struct stat& st, uid_t user) {
  if (st.st_uid != user && st.st_uid != 0) {
    return text::Failure("it belongs to " + OwnerName(st.st_uid));
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return text::Failure("its group or others may write it (mode " + ModeText(st.st_mode) + ")");
  }
  return {};
}

std::string TrustedOwners(uid_t user) {
  if (user == 0) return "root";
  const std::string name = OwnerName(user);
  return (name.starts_with("uid ") ? name : "the user " + name) + " or root";
}

text::TStatus TrustedProgram(const std::string& path, uid_t user) {
  if (path.empty() || path.front() != '/') return text::Failure(path + " is not an absolute path");
  struct stat st {};
  if (stat("/", &st) != 0) return text::Failure("/: " + std::string(std::strerror(errno)));
  if (auto part = TrustedPart("/", st, user); !part) return part;
  std::vector<std::string> todo;
  PushParts(path, todo);
  std::string at = "/";
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    const std::string next = name == ".." ? ParentOf(at) : Join(at, name);
    if (lstat(next.c_str(), &st) != 0) return text::Failure(next + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) {
      // The folder holding the link is trusted already, so the link says what its owner meant.
      if (++links > kMaxLinks) return text::Failure(next + ": " + std::strerror(ELOOP));
      char target[PATH_MAX];
      const ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
      if (n <= 0) return text::Failure(next + ": " + std::strerror(n < 0 ? errno : ENOENT));
      const std::string to(target, static_cast<std::size_t>(n));
      PushParts(to, todo);
      if (to.front() == '/') at = "/";
      continue;
    }
    if (auto part = TrustedPart(next, st, user); !part) return part;
    if (S_ISDIR(st.st_mode)) {
      at = next;
      if (todo.empty()) return text::Failure(next + " is a folder, not a program");
      continue;
    }
    if (!todo.empty()) return text::Failure(next + ": " + std::strerror(ENOTDIR));
    if (!S_ISREG(st.st_mode)) return text::Failure(next + " is not a regular file");
  }
  return {};
}

int OpenFollowingTrustedLink(const std::string& path, int flags) {
  flags |= O_CLOEXEC | O_NOCTTY;
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : ParentOf(path);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  int fd = openat(dir, name.c_str(), flags | O_NOFOLLOW);
  if (fd >= 0 || errno != ELOOP) {
    const int error = errno;
    close(dir);
    errno = error;
    return fd;
  }
  // A link: judged and read through a descriptor of its own, so that what is followed is the
  // link that was judged even when someone swaps it meanwhile.
  struct stat folderStat {
  }, linkStat{};
  const int link = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  int error = ELOOP;
  if (link >= 0 && fstat(dir, &folderStat) == 0 && fstat(link, &linkStat) == 0 &&
      S_ISLNK(linkStat.st_mode)) {
    // The data folder's link rule (safe_open.h), judged on what was opened.
    const bool followed = !OpenToOthers(folderStat) || LinkTrusted(linkStat, folderStat);
    char target[PATH_MAX];
    const ssize_t n = readlinkat(link, "", target, sizeof target - 1);
    if (followed && n > 0) {
      target[n] = '\0';
      fd = openat(dir, target, flags & ~O_NOFOLLOW);
      error = errno;
    }
  }
  if (link >= 0) close(link);
  close(dir);
  errno = error;
  return fd;
}

}  // namespace platform
