// The files a fresh installation starts from, written into a folder by kalmir-setup. The
// program needs them to exist and never creates them itself:
//   kalmir.cfg  one settings record with the settings dialog's defaults, the name bytes after
//               "KALMIR.BOO" zero;
//   KALMIR.OPS  the call log's two leading records, all strings empty (44 zero bytes): no call
//               from the unit can equal them, so they never hide a real call;
//   KALMIR.BOO  the phone book's two leading entries, numbers "" and " " with empty comments:
//               they sort before every number a user can enter, so the first real entry is
//               the first one shown;
//   KALMIR.HLP  the help file, copied from where the build put it.
// An existing file is never overwritten. A repair writes only the files that are missing and
// leaves the others alone; the phone book it looks for is the one the folder's settings name.
#pragma once

#include <ostream>
#include <string>

// The phone book's fresh file is the phone book's own (FreshBookBytes).
#include "models/phonebook/book_file.h"

namespace kalmir {

std::string FreshSettingsBytes();
std::string FreshCallLogBytes();

struct TSetupOptions {
  std::string Folder;
  std::string HelpFile;           // the KALMIR.HLP to copy
  bool HelpFileRequired = false;  // given by the user: a missing one is an error, not a note
  bool Repair = false;            // write what is missing, keep what is there
};

// Creates the folder (and its parents) if needed and writes the files into it: all of them,
// or with Repair those that are missing. Without Repair, when one of them is already there
// nothing is written. When anything fails, nothing is left behind that was not there before.
// Messages go to out and err; returns the exit code (0, or 1 on failure).
int SetUpFolder(const TSetupOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kalmir
