// Any bytes as the call log file: open it, count the records and read every one of them.
// Nothing may read past a field, and every whole record must be in reach.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_fuzz_call_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalmir;
  testing::OpenFuzzCallLog(std::string_view(reinterpret_cast<const char*>(data), size));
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
