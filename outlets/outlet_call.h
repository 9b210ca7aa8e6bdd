// A new call as the owner of the unit's port hands it to every outlet: the stored bytes, the
// phone book's comment, the line label, the day it is told on and whether it is late. It says
// nothing of how an outlet writes it: each formats its own payload from it with formats/ (the
// NCID feed its CID: line, MQTT and the hook the JSON, the hook its environment), so a new
// outlet needs nothing added here.
#pragma once

#include <cstdint>
#include <string>

#include "formats/call_date.h"
#include "formats/call_fields.h"

namespace kalmir {

struct TOutletCall {
  // The four fields as the call log stores them (cp866).
  std::string Number;
  std::string Category;
  std::string Date;
  std::string Time;
  std::string Comment;     // the phone book's comment (cp866); empty when the book has none
  std::string Line = "-";  // the line label (UTF-8): TOutlets writes kalmir.conf's in
  // The local date when the call was told, against which its year is inferred (call_date.h).
  TLocalDate Today;
  // Made while nobody listened, and taken only now: told, but not as a call that rings now.
  // What reacts to a ringing call (a CID: line) skips it; Home Assistant's event gives it a
  // type of its own.
  bool Late = false;
  // Where the call stands in its unit's log, for a reader that must take each call once
  // however often it is delivered: the log's start stamp (CallLogStamp, the same for the life
  // of that log) and the call's record number in it; -1 when unknown (no "id" is sent).
  std::uint64_t LogStamp = 0;
  std::int64_t Record = -1;

  // The call as formats/ takes it; the views point into this object.
  TCallFields Fields() const;
};

// The call's object of formats/ with "late" (true or false) and, for a call of a known record,
// "id" after it, which only the outlets send: the payload of MQTT and the hook's standard
// input. The id is "<unit>:<stamp>:<record>": the line label under text::LabelCode (the
// default line "-" gives "_2d"), the log's start stamp and the record number, in decimal.
std::string OutletCallJson(const TOutletCall& call);

}  // namespace kalmir
