#include "models/calllog/call_record.h"

namespace kalmir {

bool SameCall(const TCallRecord& a, const TCallRecord& b) {
  return a.Number == b.Number && a.Date == b.Date && a.Time == b.Time;
}

TCallRecord MakeCallRecord(std::string_view number, std::string_view category,
                           std::string_view date, std::string_view time) {
  TCallRecord rec;
  rec.Number.Assign(number);
  rec.Category.Assign(category);
  rec.Date.Assign(date);
  rec.Time.Assign(time);
  return rec;
}

TIdentification IdentificationOf(std::string_view number) {
  bool dash = false, other = false;
  for (char c : number) (c == '-' ? dash : other) = true;
  if (!other) return TIdentification::None;
  return dash ? TIdentification::Partial : TIdentification::Full;
}

}  // namespace kalmir
