// The command language of the simulated unit, one command a line, from its standard input, its
// control FIFO, or (calls only) a calls file:
//
//   add NUMBER CATEGORY DAY MONTH HOUR MINUTE   store a call as the newest and announce it
//   store NUMBER CATEGORY DAY MONTH HOUR MINUTE store a call without announcing it
//   announce                                    send the unit's signal 0xBE
//   clear                                       empty the memory
//   badsum                                      the next image has a wrong check byte
//   silent on|off                               leave requests unanswered, or answer again
//   stopafter N                                 the next image stops after N of its bytes
//   noise N                                     N noise bytes before the next acknowledgement
//   flood SECONDS                               random bytes at the line rate for SECONDS, 0xBE
//                                               among them; requests go unanswered meanwhile;
//                                               flood 0 stops it
//   slow MS                                     each image byte MS milliseconds after the one
//                                               before, from now on; slow 0 is the line rate
//   unplug                                      close the line (the program's side hangs up)
//                                               and remove the link
//   replug                                      a new line, linked under the same name
//   help, quit
//
// NUMBER is 7 characters of "0123456789-P_AH" ("-" an unknown digit), CATEGORY one of them.
// Blank lines and text after "#" are ignored.
#pragma once

#include <string>
#include <string_view>

#include "text/result.h"
#include "tools/unitsim/unit_memory.h"

namespace kalmir::unitsim {

struct TUnitCommand {
  enum TKind {
    None,
    Add,
    Store,
    Announce,
    Clear,
    BadSum,
    Silent,
    StopAfter,
    Noise,
    Flood,
    Slow,
    Unplug,
    Replug,
    Help,
    Quit
  };
  TKind Kind = None;
  TUnitCall Call;   // Add, Store
  int Count = 0;    // StopAfter, Noise: bytes; Flood: seconds; Slow: milliseconds
  bool On = false;  // Silent
};

// The command of a line (Kind None for a blank one), or why the line is none.
text::TResult<TUnitCommand> ParseCommand(std::string_view line);

// "NUMBER CATEGORY DAY MONTH HOUR MINUTE", the arguments of add and the lines of a calls file.
// Kind is Store on success.
text::TResult<TUnitCommand> ParseCall(std::string_view text);

extern const char kCommandHelp[];

}  // namespace kalmir::unitsim
