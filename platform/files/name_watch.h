// Word that the file a name stands for was written, however the writer went about it: in
// place, or by a new file renamed onto the name (as every save of the program does, and most
// editors). An inotify descriptor that polls readable on such a change, so a loop can sleep
// on it. The name's folder is watched for the name, which follows every replacement; for a
// name that is a link, the folder of its end is watched for the end's name too, as a save
// replaces the end and keeps the link (platform/files/file_write.h ReplacedFileOf). The file itself
// is watched as well, re-armed at each change. Only finished writes wake it (the writer closed the
// file, or the new file is in place), never a file half written. A name whose folder cannot be
// watched, or a file system without inotify, gives no descriptor (Fd() is -1).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

class TNameWatch {
 public:
  explicit TNameWatch(const std::string& path);
  ~TNameWatch();
  TNameWatch(const TNameWatch&) = delete;
  TNameWatch& operator=(const TNameWatch&) = delete;

  // Readable while changes wait to be taken; -1 when there is no watch.
  int Fd() const { return Fd_; }
  // Reads what waits without blocking; true when the file of the name changed since the last
  // call. Events for other names of the folder are read and dropped.
  bool TakeChanges();

 private:
  void ArmFile();
  bool WatchFolderFor(const std::string& path);

  int Fd_ = -1;
  int FileWd_ = -1;
  std::string Path_;
  // The watched folders, each with the name in it that counts.
  std::vector<std::pair<int, std::string>> Folders_;
};

}  // namespace platform
