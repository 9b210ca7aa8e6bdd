// Any bytes as the phone book file: load it, check that the phone book is sorted with
// distinct numbers that fit their fields, save it and load it again unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "phonebook/book_file.h"
#include "tv/core/event.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace {

std::string Folder;

void RemoveFolder() {
  std::remove((Folder + "/BOOK").c_str());
  rmdir(Folder.c_str());
}

// The boxes of the loader need an application; every box is answered with Enter.
tv::TMemoryScreen* Screen = nullptr;

bool SetUp() {
  // Saving flushes to disk: a memory-backed folder keeps that cheap where there is one.
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  std::string pattern = base + "/kalmir-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  Folder = pattern;
  std::atexit(RemoveFolder);
  kalmir::BookFileName = "BOOK";

  Screen = new tv::TMemoryScreen(80, 25);
  Screen->StarveLimit = 1;
  Screen->OnStarved = [] { Screen->InjectKey(tv::kbEnter); };
  auto* app = new tv::TProgram(Screen);
  app->InitProgram();
  return true;
}

void WriteBook(const uint8_t* data, size_t size) {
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
  WriteBook(data, size);

  std::unique_ptr<TBookCollection> book(LoadBook());
  if (book->Count() > static_cast<int>(size / 48)) std::abort();
  for (int i = 0; i < book->Count(); ++i) {
    const TBookEntry* e = book->EntryAt(i);
    if (e->Phone.size() > 7 || e->Comment.size() > 39) std::abort();
    if (i > 0 && ComparePhones(book->EntryAt(i - 1)->Phone, e->Phone) >= 0) std::abort();
    int at;
    if (!book->Search(e->Phone, at) || at != i) std::abort();
  }

  if (!SaveBook(*book)) std::abort();
  std::unique_ptr<TBookCollection> again(LoadBook());
  if (again->Count() != book->Count()) std::abort();
  for (int i = 0; i < book->Count(); ++i) {
    if (again->GetField(i, 0) != book->GetField(i, 0) ||
        again->GetField(i, 1) != book->GetField(i, 1))
      std::abort();
  }
  return 0;
}
