// Whole files written at once: the settings and the phone book are saved this way, and the
// files of a new data folder are made this way.
//
// ReplaceFile replaces a file so that a crash or a failure at any moment leaves either the
// old file or the new one, never a mixture: the bytes go to a temporary file in the target's
// own folder, which is flushed to disk, given the old file's owner, group and permission bits
// (or the usual ones for a new file) and renamed over the target; the folder is flushed last.
// A target that is a symbolic link has the file it points to replaced, so the link stays, as
// far as the link rule of safe_open.h lets the link be followed (a link refused is
// kIoAccessDenied).
//
// It never does more than the user could do by writing the file itself:
//   - a file the user cannot write (read-only, another owner's without write permission, on a
//     read-only file system) is not replaced: the save fails as opening it for writing would;
//   - when the replacement cannot keep what the old file is (more than one hard link, an
//     owner or group the user cannot give a new file) or the folder takes no new file while
//     the file itself is writable, the file is written in place instead: room for the new
//     bytes is taken first where the file system can, then they go over the old ones and the
//     file is cut to their length.
//
// Temporary files are named ".<name>.XXXXXX.kalmir-tmp" beside the target (no user file
// looks like that) and are locked (flock) for as long as they are written. A replacement
// killed half-way leaves one behind; RemoveStaleReplacements removes those of a folder that
// no replacement under way holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace platform {

// What a file is on disk, for telling whether someone changed it: its identity, size and
// modification time. Symbolic links are followed.
struct TFileStamp {
  bool Exists = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};
TFileStamp StampOf(std::string_view name);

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

// Removes the temporary files of ReplaceFile in folder that no replacement holds locked: the
// leftovers of one that was killed. Returns how many were removed.
int RemoveStaleReplacements(std::string_view folder);

}  // namespace platform
