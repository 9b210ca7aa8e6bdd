#include "models/unitlink/image_decoder.h"

#include <string_view>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_sink.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/byte_item.h"

namespace kalmir {

namespace {

constexpr std::string_view kDigitAlphabet = "0123456789- P_AH";
constexpr std::string_view kEmptyNumber = "       ";
// How far back the duplicate check looks.
constexpr TCallRecNo kLookBack = 99;

// A number right-aligned in two characters, as the run time's Str(value:2) gives it; every
// value decoded here is below 64.
std::string TwoWide(int value) {
  std::string s;
  s.push_back(value >= 10 ? static_cast<char>('0' + value / 10) : ' ');
  s.push_back(static_cast<char>('0' + value % 10));
  return s;
}

// The records the duplicate check looks at: the last 99 of the log (all of a shorter one),
// newest first.
std::vector<TCallRecord> LastRecords() {
  const TCallRecNo n = CallLogFile.RecordCount();
  const TCallRecNo lowest = n > kLookBack ? n - kLookBack : 0;
  std::vector<TCallRecord> records;
  records.reserve(static_cast<std::size_t>(n - lowest));
  for (TCallRecNo r = n - 1; r >= lowest; --r) records.push_back(CallLogFile.ReadRecord(r));
  return records;
}

struct TEntryClock {
  int Hours, Minutes, Day, Month;
};

TEntryClock ClockOf(const uint8_t (&b)[kImageEntrySize]) {
  return {b[5] >> 3, b[4] & 0x3F, ((b[6] >> 4) & 0x03) * 8 + (b[5] & 0x07), b[6] & 0x0F};
}

void EntryBytes(const tv::TCollection& image, int e, uint8_t (&b)[kImageEntrySize]) {
  for (int i = 0; i < kImageEntrySize; ++i) b[i] = ImageByte(image, e * kImageEntrySize + i);
}

bool CallAmong(const TCallRecord& rec, const std::vector<TCallRecord>& records) {
  for (const TCallRecord& logged : records)
    if (SameCall(logged, rec)) return true;
  return false;
}

}  // namespace

char NibbleChar(uint8_t value) { return kDigitAlphabet[value & 0x0F]; }

void ZeroPad(std::string& s) {
  if (s.size() == 2 && s[0] == ' ' && s[1] >= '0' && s[1] <= '9') s[0] = '0';
}

TCallRecord DecodeEntry(const tv::TCollection& image, int e) {
  uint8_t b[kImageEntrySize];
  EntryBytes(image, e, b);

  const char number[7] = {NibbleChar(b[0]),      NibbleChar(b[0] >> 4), NibbleChar(b[1]),
                          NibbleChar(b[1] >> 4), NibbleChar(b[2]),      NibbleChar(b[2] >> 4),
                          NibbleChar(b[3])};
  const char category = NibbleChar(b[3] >> 4);

  const TEntryClock clock = ClockOf(b);
  const int hours = clock.Hours;
  const int minutes = clock.Minutes;
  std::string minuteText = TwoWide(minutes);
  if (minutes <= 9) ZeroPad(minuteText);
  const std::string time = TwoWide(hours) + ":" + minuteText;

  const int day = clock.Day;
  const int month = clock.Month;
  std::string dayText = TwoWide(day);
  if (day <= 9) ZeroPad(dayText);
  const std::string date = dayText + "." + TwoWide(month);

  return MakeCallRecord(std::string_view(number, 7), std::string_view(&category, 1), date, time);
}

bool SkipEntry(const TCallRecord& rec) {
  const std::string_view number = rec.Number.View();
  bool anyDash = false, anyOther = false;
  for (char c : number) (c == '-' ? anyDash : anyOther) = true;
  if (!(Settings.RememberFlags & kRememberUnidentified) && anyDash && !anyOther) return true;
  if (!(Settings.RememberFlags & kRememberPartial) && anyDash && anyOther) return true;
  return false;
}

bool CallLogged(const TCallRecord& rec) { return CallAmong(rec, LastRecords()); }

bool EntryClockPossible(const tv::TCollection& image, int e) {
  uint8_t b[kImageEntrySize];
  EntryBytes(image, e, b);
  const TEntryClock c = ClockOf(b);
  return c.Hours <= 23 && c.Minutes <= 59 && c.Day <= 31 && c.Month <= 12;
}

std::vector<TCallRecord> NewCalls(const tv::TCollection& image, bool* impossible) {
  if (impossible) *impossible = false;
  // The newest entry the log already holds; everything newer is new.
  int known = kImageEntries - 1;
  if (CallLogFile.RecordCount() > 0) {
    // Nothing is appended before the search ends, so the tail is read once for all 99
    // lookups: one pass over the disk instead of one per entry.
    const std::vector<TCallRecord> last = LastRecords();
    known = 0;
    while (known < kImageEntries && !CallAmong(DecodeEntry(image, known), last)) ++known;
  }

  std::vector<TCallRecord> calls;
  for (int e = known - 1; e >= 0; --e) {
    const TCallRecord rec = DecodeEntry(image, e);
    if (SkipEntry(rec) || rec.Number.View() == kEmptyNumber) continue;
    if (impossible && !EntryClockPossible(image, e)) *impossible = true;
    calls.push_back(rec);
  }
  return calls;
}

void DecodeImage(const tv::TCollection& image, bool& downloadBusy, TCallSink& sink) {
  sink.AppendCalls(NewCalls(image));
  downloadBusy = false;
}

}  // namespace kalmir
