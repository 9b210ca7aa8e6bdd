// Where the terminal program keeps the outlets' own lines (an NCID client dropped, the broker
// lost and back, a hook that failed, exited with a status or wrote to its standard error; and
// a lock file of the port that was disregarded, platform/serial/device_lock.h): the
// screen is the user's, so they never go there, nor to the terminal underneath it. They go to
// kalmir-outlets.log in the data folder, one line each, after the local date and time. When the
// file would grow past its limit it becomes kalmir-outlets.log.old (replacing the one before)
// and a new one is begun, so the two never hold much more than twice the limit. A line that
// cannot be written is dropped: the file is there for whoever wants to know why, never a
// reason to trouble the user. Nothing is created until there is a line to keep. The file is
// never written through a link, nor when it has other names (platform/files/safe_open.h
// OpenOwnFile): such a line is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmir {

inline constexpr char kOutletLogFileName[] = "kalmir-outlets.log";

class TOutletLogFile {
 public:
  explicit TOutletLogFile(std::string path = kOutletLogFileName, std::size_t limit = 64 * 1024);

  // One line; control characters in it (a hook's output may hold any byte) become '?'.
  void Write(std::string_view line) const;

 private:
  std::string Path_;
  std::size_t Limit_;
};

}  // namespace kalmir
