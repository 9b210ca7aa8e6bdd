// The call line of the NCID client protocol, for the feed to NCID clients and for export in
// the form of an NCID call log:
//
//   CID: *DATE*mmddyyyy*TIME*hhmm*LINE*<line>*NMBR*<number>*MESG*NONE*NAME*<name>*<CR><LF>
//
// CIDLOG: in place of CID: is the same call sent from the log when a client connects. Fields
// go in this order and every field is followed by '*'.
//
//   DATE  month, day, year in 8 digits. The year follows the rule of call_date.h; a date that
//         is no calendar day goes out as its stored digits with today's year ("00. 0" gives
//         00002027, "31. 2" gives 02312027 in 2027), as the protocol's reference server
//         does, so that a client still sees digits and a year of its own time.
//   TIME  hours and minutes in 4 digits; a time out of range goes out as its stored digits.
//   LINE  the line label; "-" when the label is empty.
//   NMBR  the number as stored, so an unidentified digit stays "-".
//   NAME  the phone book comment, or NO NAME when the number has none.
//   Text is UTF-8.
//
// Clients split a line at '*' and at the line end, and the comment, the label and (in a file
// written by someone else) the number are free text. So inside LINE, NMBR and NAME:
//   '*'                                   becomes '?'
//   CR, LF, TAB and every other control   becomes ' '   (C0, DEL, and C1 in the label)
//   broken UTF-8 in the label             becomes U+FFFD
// and no field can end early or run into the next line.
#pragma once

#include <string>

#include "formats/call_date.h"
#include "formats/call_fields.h"

namespace kalmir {

enum class TNcidLineKind { Call, LogEntry };  // "CID: " and "CIDLOG: "

// Appends one whole line, CRLF included.
void AppendNcidLine(std::string& out, TNcidLineKind kind, const TCallFields& call,
                    TLocalDate today);

}  // namespace kalmir
