// Whole files written at once: the settings and the phone book are saved this way, and the
// files of a new data folder are made this way.
//
// ReplaceFile replaces a file by the rules of replacing_file.h (crash-safe; owner, group and
// permission bits kept, or the file written in place; a link's end replaced under the link
// rule of safe_open.h), with the whole new contents at hand: room for them is taken first
// where the file is written in place.
#pragma once

#include <string_view>

#include "platform/files/replacing_file.h"

namespace platform {

struct TReplaceResult {
  int Code = 0;          // I/O error number of run_error.h; kIoOk when the new file is in place
  bool Created = false;  // the file could be created or opened: a failure came later, while writing
  TFileStamp Written;    // the file as it was written, when Code is kIoOk
};
TReplaceResult ReplaceFile(std::string_view name, std::string_view contents);

// The same for a file the program keeps for itself beside the data (a side file, a marker):
// never through a link. Only a regular file with one name counts as the old file; a link or a
// file with other names in its place is renamed over, so the new file is always a regular
// file with one name and nothing else is written.
TReplaceResult ReplaceOwnFile(std::string_view name, std::string_view contents);

// Creates a file that must not exist yet with contents, flushed to disk; an existing file is
// never touched (kIoAccessDenied), and a file that could not be written whole is removed
// again. Returns an I/O error number, kIoOk on success.
int CreateNewFile(std::string_view name, std::string_view contents);

}  // namespace platform
