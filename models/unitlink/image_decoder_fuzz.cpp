// Any 694 bytes as the unit's image, decoded against a small call log. The input's first 694
// bytes are the image (missing ones are 0); the byte after them picks the remember flags, the
// next one the entry the log already holds (or none), and any bytes after those are records
// of the log itself, a partial record at the end included. The held entry's record goes in as
// the log's last whole record, before that partial one. Whatever the bytes, only whole,
// decodable calls may be appended, newest last, never an empty number and never one the
// settings exclude; the sink is told once; and NewCalls says there is a clock no unit shows
// exactly when one of the appended calls has one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/calllog/testing_fuzz_call_log.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/image_decoder.h"

namespace {

constexpr std::size_t kMostLogBytes = 8 * sizeof(kalmir::TCallRecord);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalmir;
  tv::TCollection image(kImageSize, 0);
  for (int i = 0; i < kImageSize; ++i)
    image.Insert(new TByteItem(static_cast<std::size_t>(i) < size ? data[i] : 0));
  std::size_t at = kImageSize;
  Settings.RememberFlags = at < size ? data[at++] : 3;
  const int known = at < size ? data[at++] % 128 : 255;
  std::string log;
  if (at < size)
    log.assign(reinterpret_cast<const char*>(data + at), std::min(size - at, kMostLogBytes));
  if (known < kImageEntries) {
    // At a record boundary, or it would not be a record of the log at all.
    const TCallRecord rec = DecodeEntry(image, known);
    log.insert(log.size() - log.size() % sizeof rec, reinterpret_cast<const char*>(&rec),
               sizeof rec);
  }

  testing::OpenFuzzCallLog(log);

  const TCallRecNo before = CallLogFile.RecordCount();
  bool impossible = false;
  const std::size_t newCalls = NewCalls(image, &impossible).size();
  bool busy = true;
  testing::TAppendingSink sink;
  DecodeImage(image, busy, sink);
  if (busy || sink.Told != 1) std::abort();
  const TCallRecNo after = CallLogFile.RecordCount();
  if (static_cast<std::size_t>(after - before) != newCalls) std::abort();
  if (after < before || after - before > kImageEntries) std::abort();
  if (before == 0 && after > kImageEntries - 1) std::abort();
  if (known < kImageEntries && before > 0 && after - before > known) std::abort();

  int entry = kImageEntries;
  bool oddAppended = false;
  for (TCallRecNo r = before; r < after; ++r) {
    const TCallRecord rec = CallLogFile.ReadRecord(r);
    const auto* raw = reinterpret_cast<const uint8_t*>(&rec);
    if (raw[0] != 7 || raw[8] != 1 || raw[10] != 5 || raw[16] != 5) std::abort();
    if (rec.Number.View() == "       " || SkipEntry(rec)) std::abort();
    // Appended oldest first: each record is the call of a newer entry than the last one.
    auto isEntry = [&](int e) {
      const TCallRecord decoded = DecodeEntry(image, e);
      return std::memcmp(&rec, &decoded, sizeof rec) == 0;
    };
    int e = entry - 1;
    while (e >= 0 && !isEntry(e)) --e;
    if (e < 0) std::abort();
    oddAppended |= !EntryClockPossible(image, e);
    entry = e;
  }
  if (oddAppended != impossible) std::abort();
  CallLogFile.Close();
  return 0;
}
