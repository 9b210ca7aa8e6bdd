/*
 * Reads a password or similar secret from the first line of a file. The file is opened and checked
 * through one descriptor, read up to a fixed bound, then cut at the line end. Failures come back
 * as one-line messages naming the path; loose permissions only add a warning beside the secret.
 */
#include "platform/files/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/trusted_file.h"

namespace platform {

namespace {

// The path as it is said in a message, on one line whatever it holds.
std::string Quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    // Without the cast, a signed char would make UTF-8 bytes such as 0xC3 negative, and they would
    // turn into '?'.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return out + "\"";
}

}  // namespace

text::TResult<TSecretRead> ReadSecretFile(const std::string& path) {
  TSecretRead result;
  const int fd = OpenFollowingTrustedLink(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    return text::Failure("cannot read " + Quoted(path) + ": " +
                         (errno == ELOOP
                              ? std::string("a link someone else put there is not followed")
                              : std::string(std::strerror(errno))));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return text::Failure(Quoted(path) + " is not a regular file");
  }
  std::string text;
  char buffer[kMaxSecretFileLine + 1];
  // One byte beyond the bound tells a full line from an overlong one: 4096 bytes plus LF fit in
  // 4097, while 4097 bytes without LF are refused. A CR counts towards the bound.
  while (text.size() <= kMaxSecretFileLine && text.find('\n') == std::string::npos) {
    const ssize_t n = read(fd, buffer, kMaxSecretFileLine + 1 - text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may overwrite errno.
      const int error = errno;
      close(fd);
      return text::Failure("cannot read " + Quoted(path) + ": " + std::strerror(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  const auto end = text.find('\n');
  if (end == std::string::npos && text.size() > kMaxSecretFileLine) {
    return text::Failure("the first line of " + Quoted(path) + " is longer than " +
                         std::to_string(kMaxSecretFileLine) + " bytes");
  }
  // Without a newline, end is npos and the whole text is taken; an empty file yields an empty
  // secret, not a failure.
  std::string line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (st.st_mode & (S_IRGRP | S_IROTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    result.Warning = Quoted(path) + " may be read by its group or others (mode " +
                     std::string(mode) + "); chmod go-r keeps the password to its owner";
  }
  result.Secret = std::move(line);
  return result;
}

}  // namespace platform
