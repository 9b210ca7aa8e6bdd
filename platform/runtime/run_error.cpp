/*
 * Turns the errno of a failed system call into a run-time number, and such a number into a text or
 * the end of the process. Several errno values share one number, so the exact cause cannot be
 * recovered from the result. RunError is the last step and does not return; the terminal has to be
 * given back before it prints.
 */
#include "platform/runtime/run_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/terminal_restore.h"

namespace platform {

std::string IoErrorText(int code) {
  switch (code) {
    case kIoOk:
      return "no error";
    case kIoFileNotFound:
      return "no such file";
    case kIoPathNotFound:
      return "no such folder";
    case kIoTooManyOpenFiles:
      return "too many open files";
    case kIoAccessDenied:
      return "permission denied";
    case kIoInvalidHandle:
      return "invalid handle";
    case kIoReadError:
      return "read error";
    case kIoWriteError:
      return "write error (is the disk full, or the file size limit reached?)";
    case kIoFileNotOpen:
      return "file not open";
    case kIoWriteProtected:
      return "the file system is read-only";
    case kIoSeekError:
      return "seek error";
    case kIoHardwareFailure:
      return "device error";
    // Numbers that have a constant but no case above land here too: kIoInvalidAccess reads "I/O
    // error 12".
    default:
      return "I/O error " + std::to_string(code);
  }
}

int IoErrorFromErrno(int errno_value) {
  switch (errno_value) {
    case 0:
      return kIoOk;
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kIoPathNotFound;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return kIoAccessDenied;
    case EBADF:
      return kIoInvalidHandle;
    case EINVAL:
      return kIoInvalidAccess;
    case EXDEV:
      return kIoNotSameDevice;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kIoWriteError;
    case EROFS:
      return kIoWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kIoDriveNotReady;
    case ESPIPE:
    case EOVERFLOW:
      return kIoSeekError;
    // EIO ends up here as 162, since the direction of the transfer is not known at this point.
    default:
      return kIoHardwareFailure;
  }
}

void RunError(int code) {
  RestoreTerminal();
  // What the program printed before must come first, as it did on the one DOS console.
  std::fflush(stdout);
  // An int takes at most 11 characters, so the line needs no more than 27 bytes with its
  // terminator.
  char line[40];
  const int n = std::snprintf(line, sizeof line, "Runtime error %d\n", code);
  if (n > 0) {
    const ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(n));
    (void)ignored;
  }
  // The parent sees only the low 8 bits of the code; the largest named number, 162, fits.
  std::exit(code);
}

}  // namespace platform
