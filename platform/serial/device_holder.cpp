#include "platform/serial/device_holder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace platform {
namespace {

struct TDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

// What a descriptor must point at to be the device.
struct TDeviceId {
  std::string Path;
  bool IsNode = false;  // a character device: compared by device number as well
  dev_t Rdev = 0;
};

TDeviceId IdOf(const std::string& device) {
  TDeviceId id{device};
  struct stat st;
  if (stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
    id.IsNode = true;
    id.Rdev = st.st_rdev;
  }
  return id;
}

bool IsNumber(const char* name) {
  if (!*name) return false;
  for (; *name; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

THolding Holding(int pid, const TDeviceId& id) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  TDir dir(opendir(folder.c_str()));
  if (!dir) return THolding::Unknown;
  while (dirent* entry = readdir(dir.get())) {
    if (!IsNumber(entry->d_name)) continue;
    const std::string fd = folder + "/" + entry->d_name;
    char target[4096];
    ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
    if (n < 0) {
      if (errno == ENOENT) continue;  // closed meanwhile
      return THolding::Unknown;
    }
    std::string_view path(target, static_cast<size_t>(n));
    if (path == id.Path) return THolding::Holds;
    // The same node reached under another name (a bind mount, another /dev). Only device
    // nodes are looked at, so that no stat waits on a network file system.
    struct stat st;
    if (id.IsNode && path.starts_with("/dev/") && stat(fd.c_str(), &st) == 0 &&
        S_ISCHR(st.st_mode) && st.st_rdev == id.Rdev)
      return THolding::Holds;
  }
  return THolding::DoesNotHold;
}

// The PID of a process holding an flock or a POSIX lock on device, from lines such as
//   1: FLOCK  ADVISORY  WRITE 30818 00:1e:3 0 EOF
// (major and minor of the file system's device in hex, then the inode); waiters ("->") and
// locks whose owner is outside our PID namespace (-1) are passed over.
int LockHolder(const std::string& device) {
  struct stat st;
  if (stat(device.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos) continue;
    int pid = 0;
    unsigned devMajor = 0, devMinor = 0;
    unsigned long inode = 0;
    if (std::sscanf(line.c_str(), "%*d: %*s %*s %*s %d %x:%x:%lu", &pid, &devMajor, &devMinor,
                    &inode) != 4)
      continue;
    if (pid > 0 && devMajor == major(st.st_dev) && devMinor == minor(st.st_dev) &&
        inode == st.st_ino)
      return pid;
  }
  return 0;
}

}  // namespace

THolding ProcessHoldsDevice(int pid, const std::string& device) {
  if (pid <= 0) return THolding::Unknown;
  return Holding(pid, IdOf(device));
}

bool ProcessAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

bool ProcessUserIds(int pid, uid_t (&ids)[3]) {
  if (pid <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    unsigned long real = 0, effective = 0, saved = 0;
    if (std::sscanf(line.c_str(), "Uid: %lu %lu %lu", &real, &effective, &saved) == 3) {
      ids[0] = static_cast<uid_t>(real);
      ids[1] = static_cast<uid_t>(effective);
      ids[2] = static_cast<uid_t>(saved);
      return true;
    }
  }
  return false;
}

std::string ProcessName(int pid) {
  if (pid <= 0) return "";
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TDeviceHolder FindDeviceHolder(const std::string& device) {
  TDeviceHolder holder;
  holder.Pid = LockHolder(device);
  if (holder.Pid == 0) {
    const TDeviceId id = IdOf(device);
    const int self = getpid();
    TDir proc(opendir("/proc"));
    while (proc && holder.Pid == 0) {
      dirent* entry = readdir(proc.get());
      if (!entry) break;
      if (!IsNumber(entry->d_name)) continue;
      const int pid = std::atoi(entry->d_name);
      if (pid != self && Holding(pid, id) == THolding::Holds) holder.Pid = pid;
    }
  }
  if (holder.Pid != 0) holder.Name = ProcessName(holder.Pid);
  return holder;
}

}  // namespace platform
