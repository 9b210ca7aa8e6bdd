// The run time's I/O check: a failing file operation after a successful open ends the program
// with "Runtime error N" on standard error and N as the exit code. N keeps the DOS run time's
// numbering, so the codes a user or a script sees are the ones the program always reported.
//
// Failures travel as these numbers (0 = success) from the record files up to the caller, which
// either shows its own message or hands the number to RunError: the one place that stops.
#pragma once

#include <string>

namespace platform {

inline constexpr int kIoOk = 0;
inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoPathNotFound = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoInvalidHandle = 6;
inline constexpr int kIoInvalidAccess = 12;
inline constexpr int kIoNotSameDevice = 17;
inline constexpr int kIoReadError = 100;   // also: a read past the end of the file
inline constexpr int kIoWriteError = 101;  // also: disk full, file too large, short write
inline constexpr int kIoFileNotOpen = 103;
inline constexpr int kIoWriteProtected = 150;
inline constexpr int kIoDriveNotReady = 152;
inline constexpr int kIoSeekError = 156;
inline constexpr int kIoHardwareFailure = 162;

// The run-time number for a failed system call's errno. Read and write paths that know their
// direction turn EIO into kIoReadError or kIoWriteError themselves.
int IoErrorFromErrno(int errno_value);

// What a run-time number means, in a few English words for a log line or a console message
// ("no such file"); "I/O error N" for a number without a name.
std::string IoErrorText(int code);

// Gives the terminal back, writes "Runtime error N" and a line end on standard error and ends
// the process with exit code N. Output written to standard output before stays in front of it.
[[noreturn]] void RunError(int code);

// RunError(code) unless code is kIoOk: the run time's I/O check after one operation.
inline void CheckIo(int code) {
  if (code != kIoOk) RunError(code);
}

}  // namespace platform
