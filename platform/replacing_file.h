// A file written piece by piece that takes the place of its target only once the whole has
// been written: the streaming form of ReplaceFile, for output too large to hold in memory
// (an export of a long call log). A crash, a kill or a failure at any moment leaves the old
// file or the new one, never a mixture, and leaves no half-written file under any name.
//
// How: the bytes go to an unnamed file in the target's own folder (O_TMPFILE), so a process
// that dies takes it with it. Commit flushes it, gives it the old file's permission bits and,
// as far as this process may, its owner and group (the usual bits for a new file), names it
// with a hidden temporary name beside the target and renames that over the target; the folder
// is flushed last. A file system without unnamed files gets the hidden name at once instead.
// A target that is a symbolic link has the file it points to replaced, so the link stays, as
// far as the link rule of safe_open.h lets the link be followed (a link refused is
// kIoAccessDenied).
//
// Where a replacement would be wrong the target is written in place (opened and truncated),
// as a plain create would do it: a target that is no regular file (a terminal, /dev/null, a
// pipe), a file with more than one hard link (its other names would keep the old contents),
// and a writable file in a folder where no new name can be made. A target the user may not
// write is refused with kIoAccessDenied, never replaced behind its permissions.
//
// Every operation returns an I/O error number of run_error.h (kIoOk on success). After a
// failure the writer is abandoned: the target is untouched (or, in place, as far as written).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

class TReplacingFile {
 public:
  TReplacingFile() = default;
  ~TReplacingFile();  // abandons a file that was not committed
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Starts the new contents of name. Fails before anything is created when the folder is
  // missing or the target may not be written.
  int Open(std::string_view name);
  // Appends bytes to the new contents.
  int Write(std::string_view bytes);
  // Puts the new contents in place of the target.
  int Commit();
  // Drops the new contents; the target stays as it was (unless written in place).
  void Abandon();

  bool IsOpen() const { return Fd >= 0; }
  // The target is written in place (see above), not replaced.
  bool InPlace() const { return Direct; }

 private:
  int OpenInPlace();
  int Fail(int code);

  std::string Target;  // the file that is replaced (a link's end)
  std::string Temp;    // the hidden name of the new contents, once it has one
  int Fd = -1;
  bool Direct = false;
  bool Unnamed = false;
  bool Existed = false;
  mode_t Mode = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
};

}  // namespace platform
