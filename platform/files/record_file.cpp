/*
 * Reads and writes fixed-size records by turning a record position into a byte offset for pread
 * and pwrite, so the descriptor's own file offset is never used. The four ways of opening go
 * through Open, which sets Fd and puts Pos at 0; the transfers move Pos only when they succeed.
 * ReadRecords is built on ReadBlock and adds the demand that the whole run is there. The Checked
 * functions hand each result to CheckIo.
 */
#include "platform/files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/files/file_write.h"
#include "platform/files/safe_open.h"
#include "platform/runtime/run_error.h"

namespace platform {

// The size must be above zero, since Seek, ReadRecords, ReadBlock and Size divide by it.
TRecordFile::TRecordFile(std::size_t recordSize) : RecSize(recordSize) {}

TRecordFile::~TRecordFile() { Close(); }

int TRecordFile::Open(std::string_view name, int flags, int access, bool own) {
  // An object that is still open lets go of its old file first, so a failed open leaves it closed,
  // not on the previous file.
  if (IsOpen()) Close();
  const std::string path(name);
  const int fd = own ? OpenOwnFile(path, flags | access) : OpenDataFile(path, flags | access);
  if (fd < 0) return OpenFailure(path, errno);
  // Opened for writing a folder fails by itself; for reading only it must be refused here.
  struct stat st;
  if (access == O_RDONLY && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    // The error is given outright because fstat succeeded and left no errno to use.
    return OpenFailure(path, EISDIR);
  }
  Fd = fd;
  Pos = 0;
  return kIoOk;
}

int TRecordFile::Reset(std::string_view name) { return Open(name, 0); }

int TRecordFile::ResetReadOnly(std::string_view name) { return Open(name, 0, O_RDONLY); }

int TRecordFile::ResetOwnReadOnly(std::string_view name) { return Open(name, 0, O_RDONLY, true); }

int TRecordFile::Rewrite(std::string_view name) { return Open(name, O_CREAT | O_TRUNC); }

int TRecordFile::Seek(TRecordNo recordNo) {
  if (!IsOpen()) return kIoFileNotOpen;
  // The limit keeps Pos * RecSize within 64 bits: with records of 4 bytes the last position
  // allowed is 2305843009213693951, whose offset still fits.
  if (recordNo < 0 || recordNo > LLONG_MAX / static_cast<TRecordNo>(RecSize)) return kIoSeekError;
  Pos = recordNo;
  return kIoOk;
}

int TRecordFile::Read(void* record) { return ReadRecords(record, 1); }

int TRecordFile::ReadRecords(void* records, std::size_t count) {
  // Keeps the byte count that ReadBlock multiplies out from overflowing, and within what one pread
  // can report.
  if (count > static_cast<std::size_t>(SSIZE_MAX) / RecSize) return kIoReadError;
  const TRecordNo start = Pos;
  TRecordNo got = 0;
  const int rc = ReadBlock(records, static_cast<TRecordNo>(count), got);
  if (rc != kIoOk) return rc;
  if (static_cast<std::size_t>(got) != count) {
    // ReadBlock has already moved past the whole records it found. With 14 bytes, records of 4 and
    // a run of 3 from record 1, it gets 10 bytes, which is 2 records, and leaves Pos at 3; this
    // puts it back to 1. The buffer keeps what was read.
    Pos = start;
    return kIoReadError;  // a record is not wholly in the file
  }
  return kIoOk;
}

int TRecordFile::ReadBlock(void* records, TRecordNo most, TRecordNo& got) {
  got = 0;
  if (!IsOpen()) return kIoFileNotOpen;
  auto* out = static_cast<char*>(records);
  const std::size_t want = static_cast<std::size_t>(most) * RecSize;
  std::size_t done = 0;
  const off_t start = static_cast<off_t>(Pos) * static_cast<off_t>(RecSize);
  // pread may give less than asked, so the loop goes on until the buffer is full or the file ends.
  // A failure returns with got at 0 and Pos unmoved, even when earlier rounds brought bytes.
  while (done < want) {
    const ssize_t n = pread(Fd, out + done, want - done, start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A trailing partial record is not one.
  got = static_cast<TRecordNo>(done / RecSize);
  Pos += got;
  return kIoOk;
}

int TRecordFile::Write(const void* record) {
  if (!IsOpen()) return kIoFileNotOpen;
  const off_t start = static_cast<off_t>(Pos) * static_cast<off_t>(RecSize);
  const int rc = WriteAllAt(Fd, static_cast<const char*>(record), RecSize, start);
  if (rc == kIoOk) ++Pos;
  return rc;
}

int TRecordFile::WriteBlock(const void* records, TRecordNo count) {
  if (!IsOpen()) return kIoFileNotOpen;
  const off_t start = static_cast<off_t>(Pos) * static_cast<off_t>(RecSize);
  const int rc = WriteAllAt(Fd, static_cast<const char*>(records),
                            static_cast<std::size_t>(count) * RecSize, start);
  // After a failure Pos still names the first record of the block, which is the count to give
  // Truncate when the block began at the end of the file.
  if (rc == kIoOk) Pos += count;
  return rc;
}

// Pos is left as it is, so a caller that cuts below it must Seek before the next write, or the
// file grows again with zero bytes in the gap.
int TRecordFile::Truncate(TRecordNo count) {
  if (!IsOpen()) return kIoFileNotOpen;
  if (ftruncate(Fd, static_cast<off_t>(count) * static_cast<off_t>(RecSize)) != 0)
    return WriteFailure(errno);
  return kIoOk;
}

int TRecordFile::Sync() {
  if (!IsOpen()) return kIoFileNotOpen;
  if (fdatasync(Fd) != 0) return WriteFailure(errno);
  return kIoOk;
}

int TRecordFile::Size(TRecordNo& count) const {
  if (!IsOpen()) return kIoFileNotOpen;
  struct stat st;
  if (fstat(Fd, &st) != 0) return ReadFailure(errno);
  count = static_cast<TRecordNo>(st.st_size) / static_cast<TRecordNo>(RecSize);
  return kIoOk;
}

int TRecordFile::Close() {
  if (!IsOpen()) return kIoFileNotOpen;
  const int fd = Fd;
  // Cleared before the close, so the object counts as closed even when close reports a failure,
  // and the destructor does not close the number again.
  Fd = -1;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (close(fd) != 0 && errno != EINTR) return WriteFailure(errno);
  return kIoOk;
}

void CheckedSeek(TRecordFile& file, TRecordNo recordNo) { CheckIo(file.Seek(recordNo)); }
void CheckedRead(TRecordFile& file, void* record) { CheckIo(file.Read(record)); }
void CheckedReadRecords(TRecordFile& file, void* records, std::size_t count) {
  CheckIo(file.ReadRecords(records, count));
}
void CheckedWrite(TRecordFile& file, const void* record) { CheckIo(file.Write(record)); }
TRecordNo CheckedSize(const TRecordFile& file) {
  TRecordNo count = 0;
  CheckIo(file.Size(count));
  return count;
}
void CheckedClose(TRecordFile& file) { CheckIo(file.Close()); }

}  // namespace platform
