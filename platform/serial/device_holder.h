// Who has a device open, found through /proc: to name the program that holds a busy port, and
// to tell a live UUCP lock from one whose PID now belongs to an unrelated process. Only
// failure paths ask, so the scans need not be quick; none of them blocks on a file system.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

enum class THolding {
  Holds,        // the process has the device open
  DoesNotHold,  // its descriptors were all read, and none is the device
  Unknown,      // they cannot be read: another user's process, /proc with hidepid, gone
};

// Whether process pid has device (a resolved path) open, judged from /proc/PID/fd. An entry
// is the device when it names the same path or, for a device node, the same device number.
THolding ProcessHoldsDevice(int pid, const std::string& device);

// True while a process with this PID exists, whoever owns it.
bool ProcessAlive(int pid);

// The real, effective and saved user ids of a process (/proc/PID/status); false when it
// cannot be seen: gone, or hidden by /proc (hidepid, a service's ProtectProc).
bool ProcessUserIds(int pid, uid_t (&ids)[3]);

// The process's name (/proc/PID/comm), empty when it cannot be read.
std::string ProcessName(int pid);

struct TDeviceHolder {
  int Pid = 0;  // 0: none found
  std::string Name;
};

// A process holding device: the owner of an flock on it (/proc/locks), else the first other
// process with it open (/proc/*/fd, as far as this user may look). This process itself is
// not looked for among the descriptors, so a caller that failed to open the device and
// still keeps some other descriptor of it open is not named as its own obstacle.
TDeviceHolder FindDeviceHolder(const std::string& device);

}  // namespace platform
