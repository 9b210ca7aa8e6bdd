// Finding the device behind a COM port and opening it for this process alone, or saying why
// it cannot be had (port_problem.h).
//
// COMn (index 0 to 3 for COM1 to COM4) is folder/COMn when a file of that name exists,
// usually a symbolic link to the real device (ln -s /dev/ttyUSB0 COM2), else fallbackPrefix
// followed by the index (/dev/ttyS0 to /dev/ttyS3). A COMn link in a folder that others may
// write counts only by the link rule of safe_open.h: another user's is Failed with EACCES and
// opens nothing. The device is resolved to its real path,
// its UUCP lock is taken (device_lock.h), and it is opened read-write, non-blocking, not as
// the controlling terminal, close-on-exec, then taken with flock(LOCK_EX | LOCK_NB) and
// TIOCEXCL. The lock stays taken while the descriptor is open and is released on failure.
#pragma once

#include <string>

#include "platform/serial/device_lock.h"
#include "platform/serial/port_problem.h"

namespace platform {

struct TSerialOpen {
  int Fd = -1;  // open and exclusive, or -1
  // Why Fd is -1. While it is open, Kind is None and the location fields (Device, Link,
  // LinkFound, LinkTarget) say where the device was found, ready to be kept for a failure
  // later on the open line (DescribeLineError).
  TPortProblem Problem;
};

TSerialOpen OpenComPort(const std::string& folder, const std::string& fallbackPrefix, int index,
                        TDeviceLock& lock);

// The same for a device path given by the user; a link to it is followed.
TSerialOpen OpenSerialDevice(const std::string& path, TDeviceLock& lock);

// Turns problem (located by an open above) into the reason an open line failed with errno
// error: ENOTTY or EINVAL, not a serial device; EIO, ENXIO, ENODEV, or 0 for a hang-up or an
// end of file, the line went away; anything else, Failed.
void DescribeLineError(int error, TPortProblem& problem);

}  // namespace platform
