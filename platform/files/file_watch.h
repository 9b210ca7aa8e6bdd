// Word that a file was written to, by this process or another: an inotify descriptor that
// polls readable when the file is modified, so a loop can sleep on it instead of looking at
// the file again and again. The file must exist when the watch is made; a file system without
// inotify gives no descriptor (Fd() is -1), and the owner then looks at the file on its own.
#pragma once

#include <string>

namespace platform {

class TFileWatch {
 public:
  explicit TFileWatch(const std::string& path);
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // Readable while changes wait to be taken; -1 when there is no watch.
  int Fd() const { return Fd_; }
  // Reads what waits without blocking; true when the file changed since the last call.
  bool TakeChanges();

 private:
  int Fd_ = -1;
};

}  // namespace platform
