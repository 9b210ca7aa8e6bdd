#include "web/http/tls_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/trusted_file.h"

namespace kalmir {

namespace {

std::string Quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  return out + "\"";
}

// The whole file, or the problem as one line naming it; mode gets the file's permissions.
text::TResult<std::string> ReadWhole(const std::string& path, mode_t& mode) {
  const int fd = platform::OpenFollowingTrustedLink(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    return text::TFormatError{"cannot read " + Quoted(path) + ": " +
                              (errno == ELOOP
                                   ? std::string("a link someone else put there is not followed")
                                   : std::string(std::strerror(errno)))};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return text::TFormatError{Quoted(path) + " is not a regular file"};
  }
  mode = st.st_mode;
  std::string content;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return text::TFormatError{"cannot read " + Quoted(path) + ": " + std::strerror(error)};
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > kMaxTlsFile) {
      close(fd);
      return text::TFormatError{Quoted(path) + " is longer than " + std::to_string(kMaxTlsFile) +
                                " bytes"};
    }
  }
  close(fd);
  if (content.find("-----BEGIN ") == std::string::npos) {
    return text::TFormatError{Quoted(path) + " holds no PEM block (-----BEGIN ...)"};
  }
  return content;
}

}  // namespace

text::TResult<TTlsFiles> ReadTlsFiles(const std::string& certificatePath,
                                      const std::string& keyPath) {
  TTlsFiles files;
  mode_t mode = 0;
  auto certificate = ReadWhole(certificatePath, mode);
  if (!certificate) return certificate.Error();
  auto key = ReadWhole(keyPath, mode);
  if (!key) return key.Error();
  if (mode & (S_IRGRP | S_IROTH)) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    files.Warnings.push_back(Quoted(keyPath) + " may be read by its group or others (mode " + text +
                             "); chmod go-r keeps the key to its owner");
  }
  files.Certificate = std::move(certificate).Value();
  files.Key = std::move(key).Value();
  return files;
}

}  // namespace kalmir
