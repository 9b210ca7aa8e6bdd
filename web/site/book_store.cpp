#include "web/site/book_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "models/phonebook/book_record.h"
#include "platform/files/replace_file.h"
#include "platform/files/safe_open.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

int IoCodeOf(int error) {
  switch (error) {
    case ENOENT:
      return platform::kIoFileNotFound;
    case ENOTDIR:
      return platform::kIoPathNotFound;
    case EMFILE:
    case ENFILE:
      return platform::kIoTooManyOpenFiles;
    default:
      return platform::kIoAccessDenied;
  }
}

// Two 64-bit hashes of independent mixing and the length: strong enough that a changed book
// never keeps its tag.
std::string HashHex(std::string_view bytes) {
  std::uint64_t fnv = 0xcbf29ce484222325ULL;
  std::uint64_t mix = 0x9e3779b97f4a7c15ULL ^ bytes.size();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    fnv = (fnv ^ b) * 0x100000001b3ULL;
    mix = (mix + b + 1) * 0xff51afd7ed558ccdULL;
    mix ^= mix >> 29;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%016llx%016llx-%zx", static_cast<unsigned long long>(fnv),
                static_cast<unsigned long long>(mix), bytes.size());
  return text;
}

}  // namespace

std::string BookETag(std::string_view bytes) { return "\"" + HashHex(bytes) + "\""; }

TBookSnapshot BookSnapshotOf(std::string_view bytes) {
  TBookSnapshot snapshot;
  snapshot.ETag = BookETag(bytes);
  const std::size_t count = bytes.size() / sizeof(TBookRec);
  const int limit =
      static_cast<int>(std::min<std::size_t>(count, tv::TCollection::MaxCollectionSize));
  snapshot.Book = std::make_unique<TBookCollection>(std::max(limit, 1), kBookDelta);
  std::unordered_set<std::string> seen;
  for (std::size_t k = 0; k < count; ++k) {
    TBookRec rec;
    std::memcpy(&rec, bytes.data() + k * sizeof(TBookRec), sizeof rec);
    std::string phone = rec.Phone.Str();
    if (!seen.insert(phone).second) continue;  // the earlier record stays
    if (!snapshot.Book->Insert(new TBookEntry(std::move(phone), rec.Comment.Str()))) {
      snapshot.FirstPart = true;
      break;
    }
  }
  return snapshot;
}

TBookSnapshot ReadBookSnapshot(const TBookFileName& name) {
  TBookSnapshot failed;
  failed.Code = platform::kIoAccessDenied;
  if (!name.Allows(name.Name)) return failed;
  const int fd = platform::OpenDataFile(name.Name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    failed.Code = IoCodeOf(errno);
    return failed;
  }
  struct stat st {};
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMostBookBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n =
          pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        bytes.resize(done);  // cut shorter meanwhile: what is there
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  if (!ok) {
    failed.Code = platform::kIoReadError;
    return failed;
  }
  return BookSnapshotOf(bytes);
}

int SaveBookFile(const TBookFileName& name, const TBookCollection& book) {
  if (!name.Allows(name.Name)) return platform::kIoAccessDenied;
  return platform::ReplaceFile(name.Name, BookFileBytes(book)).Code;
}

}  // namespace kalmir
