// Any bytes as the phone book file: read it, check that the phone book is sorted with
// distinct numbers that fit their fields, write it and read it again unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "models/phonebook/book_file.h"

namespace {

std::string Folder;

void RemoveFolder() {
  std::remove((Folder + "/BOOK").c_str());
  rmdir(Folder.c_str());
}

bool SetUp() {
  // Saving flushes to disk: a memory-backed folder keeps that cheap where there is one.
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  std::string pattern = base + "/kalmir-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  Folder = pattern;
  std::atexit(RemoveFolder);
  return true;
}

void WriteFile(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen("BOOK", "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  using namespace kalmir;
  WriteFile(data, size);

  // The file is there and readable: there is always a phone book.
  TBookFile file(BoundBookName("BOOK"));
  TBookRead outcome;
  std::unique_ptr<TBookCollection> book(ReadBook(file, outcome));
  if (!book) std::abort();
  if (book->Count() > static_cast<int>(size / 48)) std::abort();
  for (int i = 0; i < book->Count(); ++i) {
    const TBookEntry* e = book->EntryAt(i);
    if (e->Phone.size() > 7 || e->Comment.size() > 39) std::abort();
    if (i > 0 && ComparePhones(book->EntryAt(i - 1)->Phone, e->Phone) >= 0) std::abort();
    int at;
    if (!book->Search(e->Phone, at) || at != i) std::abort();
  }

  if (!WriteBook(file, *book)) std::abort();
  std::unique_ptr<TBookCollection> again(ReadBook(file, outcome));
  if (!again || again->Count() != book->Count()) std::abort();
  for (int i = 0; i < book->Count(); ++i) {
    if (again->GetField(i, 0) != book->GetField(i, 0) ||
        again->GetField(i, 1) != book->GetField(i, 1))
      std::abort();
  }
  return 0;
}
