// The pieces that the record files (record_file.h) and the file replacement (replacing_file.h,
// with its whole-file form replace_file.h) share: the one write path, the folder of a
// path, the rules a replacement follows for a link, a new file's mode and the folder's flush,
// and the run-time numbers of their failures.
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

// The file a replacement writes for path: the end of a symbolic link, so that the link stays;
// path itself when it is no link or its end cannot be found. Links are followed by the link
// rule of safe_open.h: 0, or the errno of a link refused.
int ReplacedFileOf(const std::string& path, std::string& target);

// The permission bits that open(O_CREAT, 0666) gives a new file under the current mask.
mode_t NewFileMode();

// Flushes the folder path is in, so that a rename into it lasts. Some file systems cannot
// flush a folder; the rename has happened by then either way, so nothing is reported.
void SyncFolderOf(const std::string& path);

// The number for a failed open of path. The system says "no such file" for a missing folder
// too; DOS told the two apart, and so does this.
int OpenFailure(const std::string& path, int err);

}  // namespace platform
