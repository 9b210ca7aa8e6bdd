/*
 * Opens a serial port for exclusive use, or fills a TPortProblem saying why not. OpenComPort
 * chooses between the COMn link and the fallback path, OpenSerialDevice takes a path as given, and
 * both go on to OpenFound. There the order is fixed: resolve the path, take the caller's lock,
 * open, flock, TIOCEXCL; a failure after the lock is taken releases it again. The location fields
 * are filled along the way and returned on success too, so that DescribeLineError can use them if
 * the open line fails later.
 */
#include "platform/serial/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/access.h"
#include "platform/files/safe_open.h"
#include "platform/serial/device_holder.h"

namespace platform {
namespace {

// Who owns the device, and whether joining its group would let this user in.
void DescribePermission(const std::string& device, TPortProblem& problem) {
  // Kind and User are set before stat, so they survive if it fails; Owner and Group then stay
  // empty and the texts omit them.
  problem.Kind = TPortProblemKind::NoPermission;
  problem.User = UserName(geteuid());
  struct stat st;
  if (stat(device.c_str(), &st) != 0) return;
  // Asks for both bits because the port is opened for reading and writing.
  const TGroupAccess access = GroupAccessOf(st, S_IRGRP | S_IWGRP);
  problem.Owner = access.Owner;
  problem.Group = access.Group;
  problem.GroupMayUse = access.GroupMayUse;
  problem.SessionHasGroup = access.SessionHasGroup;
  problem.UserInGroup = access.UserInGroup;
}

void DescribeBusy(const std::string& device, TPortProblem& problem) {
  problem.Kind = TPortProblemKind::Busy;
  // The search runs after the refusal, so it may find nobody; the texts then say "another
  // program".
  TDeviceHolder holder = FindDeviceHolder(device);
  problem.HolderPid = holder.Pid;
  problem.HolderName = holder.Name;
}

void DescribeFailure(int error, const std::string& detail, TPortProblem& problem) {
  problem.Kind = TPortProblemKind::Failed;
  problem.Error = error;
  problem.Detail = detail;
}

// Opens name (as looked for; problem already says how it was found).
TSerialOpen OpenFound(const std::string& name, TPortProblem problem, TDeviceLock& lock) {
  TSerialOpen result;
  // Until the path is resolved, the name looked for is the best location to report.
  problem.Device = name;
  char resolved[PATH_MAX];
  if (!realpath(name.c_str(), resolved)) {
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    problem.Error = error;
    if (error == ENOENT || error == ENOTDIR) {
      problem.Kind = TPortProblemKind::NoDevice;
      // The path does not exist although a link target was read, so the link leads nowhere, and
      // its target is the device to name.
      if (!problem.LinkTarget.empty()) {
        problem.Dangling = true;
        problem.Device = problem.LinkTarget;
      }
    } else if (error == EACCES) {
      DescribePermission(name, problem);
    } else {
      DescribeFailure(error, "", problem);
    }
    result.Problem = problem;
    return result;
  }
  const std::string device = resolved;
  problem.Device = device;

  // The condition is true when Take reports a problem, through TPortProblem's operator bool. The
  // fields are copied singly because assigning the whole value would lose the link fields gathered
  // earlier.
  if (TPortProblem locked = lock.Take(device)) {
    problem.Kind = locked.Kind;
    problem.HolderPid = locked.HolderPid;
    problem.HolderName = locked.HolderName;
    problem.Error = locked.Error;
    problem.Detail = locked.Detail;
    result.Problem = problem;
    return result;
  }

  // O_NONBLOCK keeps open from waiting for a modem's carrier signal, and O_NOCTTY keeps the port
  // from becoming the controlling terminal.
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    lock.Release();
    problem.Error = error;
    switch (error) {
      case EACCES:
      case EPERM:
        DescribePermission(device, problem);
        break;
      case EBUSY:  // TIOCEXCL of another holder
        DescribeBusy(device, problem);
        break;
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case EIO:  // a serial port node with no UART behind it
        problem.Kind = TPortProblemKind::NoDevice;
        break;
      // A directory cannot be opened for writing, so a path leading to one ends here.
      case EISDIR:
        problem.Kind = TPortProblemKind::NotSerial;
        break;
      default:
        DescribeFailure(error, "", problem);
    }
    result.Problem = problem;
    return result;
  }
  int failed = 0;
  // flock also works on ordinary files, so a text file passes this step and is found out by
  // TIOCEXCL, which fails with ENOTTY.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    failed = errno;
    if (failed == EWOULDBLOCK) {
      // The descriptor and the lock are given up before the search for the holder, so this process
      // no longer has the device open while it runs.
      close(fd);
      lock.Release();
      DescribeBusy(device, problem);
      result.Problem = problem;
      return result;
    }
    DescribeFailure(failed, "flock", problem);
  } else if (ioctl(fd, TIOCEXCL) != 0) {
    failed = errno;
    if (failed == ENOTTY || failed == EINVAL)
      problem.Kind = TPortProblemKind::NotSerial;
    else
      DescribeFailure(failed, "TIOCEXCL", problem);
  }
  if (failed != 0) {
    close(fd);
    lock.Release();
    problem.Error = failed;
    result.Problem = problem;
    return result;
  }
  // Kind is still None here; only the location has been filled in.
  result.Fd = fd;
  result.Problem = problem;
  return result;
}

}  // namespace

TSerialOpen OpenComPort(const std::string& folder, const std::string& fallbackPrefix, int index,
                        TDeviceLock& lock) {
  // With folder ".", prefix "/dev/ttyS" and index 1, the link is "./COM2" and the fallback
  // "/dev/ttyS1".
  TPortProblem where;
  where.Link = folder + "/COM" + std::to_string(index + 1);
  // lstat examines the link itself, so a dangling COM2 still counts as found. With stat it would
  // look absent, and the fallback port would be opened instead.
  struct stat st;
  where.LinkFound = lstat(where.Link.c_str(), &st) == 0;
  if (where.LinkFound && S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    // readlink adds no terminating zero, so the length it returns sets the string's size. On
    // failure LinkTarget stays empty.
    ssize_t n = readlink(where.Link.c_str(), target, sizeof target - 1);
    if (n > 0) where.LinkTarget.assign(target, static_cast<size_t>(n));
  }
  const std::string name = where.LinkFound ? where.Link : fallbackPrefix + std::to_string(index);
  // Another member's link in a shared folder could lead this user's port to any device.
  if (where.LinkFound && FollowDataLinks(where.Link).Error == EACCES) {
    // Returns before OpenFound, so neither the lock nor the device is touched.
    TSerialOpen refused;
    refused.Problem = where;
    refused.Problem.Device = where.LinkTarget;
    DescribeFailure(EACCES, "the link " + where.Link + " is another user's, in a folder others may write",
                    refused.Problem);
    return refused;
  }
  return OpenFound(name, where, lock);
}

TSerialOpen OpenSerialDevice(const std::string& path, TDeviceLock& lock) {
  // Link stays empty, so the texts tell the user to check the path, not to fix a link.
  return OpenFound(path, TPortProblem{}, lock);
}

void DescribeLineError(int error, TPortProblem& problem) {
  problem.Error = error;
  switch (error) {
    case ENOTTY:
    case EINVAL:
      problem.Kind = TPortProblemKind::NotSerial;
      return;
    // 0 stands for a hang-up or end of file, which leave no errno; the texts then add no system
    // error.
    case 0:
    case EIO:
    case ENXIO:
    case ENODEV:
      problem.Kind = TPortProblemKind::NoDevice;
      problem.LineLost = true;
      return;
    default:
      DescribeFailure(error, "", problem);
  }
}

}  // namespace platform
