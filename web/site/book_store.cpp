/*
 * Reads the phone book into a snapshot with its ETag and writes a changed book back over the file.
 * The tag is taken from the bytes BookFileBytes gives for the book in memory, so a reader and a
 * later saver compare the same form. Failures come back as I/O error numbers.
 */
#include "web/site/book_store.h"

#include <cstdint>
#include <cstdio>

#include "platform/files/replace_file.h"
#include "platform/files/replacing_file.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

// Two 64-bit hashes of independent mixing and the length: strong enough that a changed book
// never keeps its tag.
std::string HashHex(std::string_view bytes) {
  std::uint64_t fnv = 0xcbf29ce484222325ULL;
  std::uint64_t mix = 0x9e3779b97f4a7c15ULL ^ bytes.size();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    fnv = (fnv ^ b) * 0x100000001b3ULL;
    // The added 1 makes a zero byte change the state too.
    mix = (mix + b + 1) * 0xff51afd7ed558ccdULL;
    mix ^= mix >> 29;
  }
  char text[64];
  // Two times 16 digits, a dash, at most 16 digits of a 64-bit length and the closing null make 50
  // bytes of the 64.
  std::snprintf(text, sizeof text, "%016llx%016llx-%zx", static_cast<unsigned long long>(fnv),
                static_cast<unsigned long long>(mix), bytes.size());
  return text;
}

}  // namespace

std::string BookETag(std::string_view bytes) { return "\"" + HashHex(bytes) + "\""; }

TBookSnapshot ReadBookSnapshot(const TBookFileName& name) {
  TBookSnapshot snapshot;
  TBookRead outcome = TBookRead::CannotOpen;
  snapshot.Book.reset(ReadBookFrom(name, outcome));
  if (!snapshot.Book) {
    // Without a read error, the file's existence decides between refused access and a missing
    // file.
    snapshot.Code = outcome == TBookRead::CannotRead      ? platform::kIoReadError
                    : platform::StampOf(name.Name).Exists ? platform::kIoAccessDenied
                                                          : platform::kIoFileNotFound;
    return snapshot;
  }
  snapshot.FirstPart = outcome == TBookRead::FirstPart;
  snapshot.ETag = BookETag(BookFileBytes(*snapshot.Book));
  return snapshot;
}

int SaveBookFile(const TBookFileName& name, const TBookCollection& book) {
  if (!name.Allows(name.Name)) return platform::kIoAccessDenied;
  return platform::ReplaceFile(name.Name, BookFileBytes(book)).Code;
}

}  // namespace kalmir
