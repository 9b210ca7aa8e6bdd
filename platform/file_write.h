// The pieces that the record files (record_file.h) and the whole-file replacement
// (replace_file.h) share: the one write path of both, the folder of a path, and the run-time
// numbers of their failures.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// Writes every byte at offset or says why not (an I/O error number of run_error.h); a write
// that makes no progress is a write error. Every write of a record file or of a replaced
// file goes through here.
int WriteAllAt(int fd, const char* data, std::size_t size, off_t offset);

// The system call behind WriteAllAt, pwrite unless a test put a failing one in (a full disk
// where the test cannot mount a small one).
using TPWrite = ssize_t (*)(int fd, const void* data, std::size_t size, off_t offset);
extern TPWrite PWriteCall;

// The run-time numbers for a failed read or write: EIO is a read or a write error as the
// direction says, every other errno maps as IoErrorFromErrno does.
int ReadFailure(int err);
int WriteFailure(int err);

// The folder a path is in: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// The number for a failed open of path. The system says "no such file" for a missing folder
// too; DOS told the two apart, and so does this.
int OpenFailure(const std::string& path, int err);

}  // namespace platform
