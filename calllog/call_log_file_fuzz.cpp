// Any bytes as the call log file: open it, count the records and read every one of them.
// Nothing may read past a field, and every whole record must be in reach.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calllog/call_log_file.h"

namespace {

std::string Folder;

void RemoveFolder() {
  std::remove((Folder + "/KALMIR.OPS").c_str());
  rmdir(Folder.c_str());
}

bool EnterOwnFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalmir-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  Folder = pattern;
  std::atexit(RemoveFolder);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = EnterOwnFolder();
  (void)ready;
  std::FILE* f = std::fopen("KALMIR.OPS", "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  using namespace kalmir;
  if (!OpenCallLog()) std::abort();
  const TCallRecNo count = CallLogFile.RecordCount();
  if (count != static_cast<TCallRecNo>(size / sizeof(TCallRecord))) std::abort();
  std::size_t characters = 0;
  for (TCallRecNo n = 0; n < count; ++n) {
    const TCallRecord rec = CallLogFile.ReadRecord(n);
    if (rec.Number.Size() > 7 || rec.Category.Size() > 1 || rec.Date.Size() > 5 ||
        rec.Time.Size() > 5)
      std::abort();
    characters += rec.Number.Str().size() + rec.Category.Str().size() +
                  rec.Date.Str().size() + rec.Time.Str().size();
    if (!SameCall(rec, rec)) std::abort();
  }
  if (characters > static_cast<std::size_t>(count) * 18) std::abort();
  CallLogFile.Close();
  return 0;
}
