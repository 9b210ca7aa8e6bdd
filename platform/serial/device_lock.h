// The UUCP lock file that tells other serial programs (a terminal emulator, a modem manager,
// a second copy of this one) that a device is taken: "LCK..<file name of the device>" in the
// lock folder, holding the owner's PID as ten right-aligned digits and a newline.
//
// A lock file found in place is judged by its PID:
//   no PID in it, or no such process        stale: taken over
//   the process cannot be seen (/proc       disregarded
//   hides it), or the file's owner is none
//   of its real, effective and saved users
//   the process has the device open         live: the device is busy
//   the process's descriptors can be read   the PID was reused by an unrelated process:
//   and none of them is the device          taken over, unless the file was written in the
//                                           last kFreshSeconds (its writer opens the device
//                                           just after writing it)
//   its descriptors cannot be read          live: it may well be holding the device
//   (another user's process)
//
// Anyone may write a lock file naming any PID (PID 1 is always there): only a file written by
// the named process's own user is a claim worth waiting for. A lock disregarded is not removed
// (in the sticky lock folder another user's file cannot be), nor is one of ours written: the
// device's flock and TIOCEXCL guard it alone, and the file is named once, through Note. So is
// a stale lock that cannot be removed.
//
// A lock is removed by Release, by the destructor and at exit(), and only while the file
// still names this process, so a lock taken over by someone else, or inherited by a forked
// child, is never removed by the wrong process.
#pragma once

#include <functional>
#include <string>

#include "platform/serial/port_problem.h"

namespace platform {

class TDeviceLock {
 public:
  static constexpr long kFreshSeconds = 2;

  using TNote = std::function<void(const std::string& line)>;

  // folder empty: no lock files at all. note takes the line that names a lock file
  // disregarded, once for each; empty: standard error.
  explicit TDeviceLock(std::string folder, TNote note = {})
      : Folder(std::move(folder)), Note(std::move(note)) {}
  ~TDeviceLock() { Release(); }
  TDeviceLock(const TDeviceLock&) = delete;
  TDeviceLock& operator=(const TDeviceLock&) = delete;

  // Takes the lock of device (a resolved path). Kind None when it is taken, and also when
  // there is no lock folder or it is not writable (the device's flock then guards alone);
  // Busy, with the holder, when a live lock stands; Failed when the file cannot be written.
  // A lock disregarded is None too, with no lock file of ours.
  TPortProblem Take(const std::string& device);
  void Release();

  // The lock file held, empty while none is.
  const std::string& Path() const { return Held; }

 private:
  void Disregard(const std::string& path, int owner, const std::string& why);

  std::string Folder;
  TNote Note;
  std::string Held;
};

// Removes the lock files this process holds, where they still name it; for a crash handler
// (process_end.h): async-signal-safe, and the locks count as released afterwards.
void RemoveLocksAtCrash();

// The PID written in a lock file, or 0 when it holds none or cannot be read.
int LockFileOwner(const std::string& path);

}  // namespace platform
