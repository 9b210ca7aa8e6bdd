// The one way a file of the program is replaced: the phone book, the settings, the files of a
// new data folder (whole, replace_file.h) and the outputs of the data commands (streamed,
// here) all follow the same rules, so that a crash, a kill or a failure at any moment leaves
// the old file or the new one, never a mixture.
//
// How: the bytes go to a temporary file in the target's own folder, which is flushed to disk,
// given the old file's owner, group and permission bits (or the usual ones for a new file) and
// renamed over the target; the folder is flushed last. A target that is a symbolic link has
// the file it points to replaced, so the link stays, as far as the link rule of safe_open.h
// lets the link be followed (a link refused is kIoAccessDenied).
//
// It never does more than the user could do by writing the file itself:
//   - a file the user cannot write (read-only, another owner's without write permission, on a
//     read-only file system) is not replaced, and a folder is never written: the open fails
//     as opening it for writing would;
//   - when a replacement cannot keep what the old file is (more than one hard link, an owner
//     or group the user cannot give a new file), the target is no regular file (a terminal,
//     /dev/null, a pipe), or the folder takes no new name or no rename over the file (a
//     read-only or a sticky folder) while the file itself is writable, the file is written in
//     place instead: over the old bytes, and cut to the new length at Commit. Reserve takes
//     the room first where the file system can, so a full disk is found before a byte of the
//     old file is gone.
//
// Temporary files. In a folder that the start-up clean-up looks at (RemoveStaleReplacements:
// the data folder and the book's) the temporary file is named ".<name>.XXXXXX.kalmir-tmp"
// from the start (no user file looks like that) and locked (flock) for as long as it is
// written; a replacement killed half-way leaves it behind and the next clean-up removes it.
// Anywhere else it is an unnamed file (O_TMPFILE) that a dying process takes with it, given
// such a locked name only for the rename; a file system without unnamed files gets the name
// at once.
//
// Every operation returns an I/O error number of run_error.h (kIoOk on success). After a
// failure the writer is abandoned: the target is untouched (or, in place, as far as written).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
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

class TReplacingFile {
 public:
  TReplacingFile() = default;
  ~TReplacingFile();  // abandons a file that was not committed
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Starts the new contents of the data file name. Fails before anything is created when the
  // folder is missing or the target may not be written.
  int Open(std::string_view name);
  // The same for a file the program keeps for itself beside the data (a side file, a marker):
  // never through a link. Only a regular file with one name counts as the old file; a link or
  // a file with other names in its place is renamed over, so the new file is always a regular
  // file with one name and nothing else is written.
  int OpenOwn(std::string_view name);
  // Takes room for size bytes before they are written, where the file is written in place.
  int Reserve(std::size_t size);
  // Appends bytes to the new contents.
  int Write(std::string_view bytes);
  // Puts the new contents in place of the target.
  int Commit();
  // Drops the new contents; the target stays as it was (unless written in place).
  void Abandon();

  bool IsOpen() const { return Fd >= 0; }
  // The target is written in place (see above), not replaced.
  bool InPlace() const { return Direct; }
  // The file as it was written, after a Commit that succeeded.
  const TFileStamp& Written() const { return Stamp; }

 private:
  int Start(bool own);
  int OpenInPlace();
  int FinishInPlace();
  int Fail(int code);

  std::string Target;  // the file that is replaced (a link's end)
  std::string Temp;    // the locked name of the new contents, once it has one
  int Fd = -1;
  bool Own = false;
  bool Direct = false;
  bool Seekable = true;
  bool Existed = false;
  off_t Offset = 0;
  mode_t Mode = 0;
  TFileStamp Stamp;
};

// Removes the temporary files of replacements in folder that no replacement holds locked:
// the leftovers of one that was killed. From then on replacements in folder name their
// temporary files from the start, so that this clean-up finds them. Returns how many were
// removed.
int RemoveStaleReplacements(std::string_view folder);

}  // namespace platform
