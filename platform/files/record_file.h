// Files of fixed-size records, the way the DOS run time gave them: open an existing file,
// create or truncate one, position at a record, read or write one record, ask the size in
// records, close. Names are used as given, so a name without a folder is in the current
// directory; a link is followed as the link rule of safe_open.h allows (in a folder that
// others may write, someone else's link fails as access denied). There is no header or count
// in such a file: the size in records is the byte size divided by the record size, and a
// trailing partial record is not counted (the next write at Size() lands over those bytes and
// completes the record in their place).
//
// Every operation returns an I/O error number of run_error.h (kIoOk on success). Callers that
// have no message of their own use the Checked forms, which end the program with the run-time
// error instead.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Whole-file replacement came from here; its callers still find it through this header.
#include "platform/files/replace_file.h"

namespace platform {

using TRecordNo = std::int64_t;

class TRecordFile {
 public:
  explicit TRecordFile(std::size_t recordSize);
  ~TRecordFile();  // closes the file; a failure there is lost, call Close to see it
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;

  // Opens an existing file for reading and writing, at record 0. Never creates a file.
  int Reset(std::string_view name);
  // Opens an existing file for reading only (a pass over a folder the reader may read but not
  // write); writes then fail. A folder is refused as no file (kIoAccessDenied).
  int ResetReadOnly(std::string_view name);
  // Opens for reading only a file the program keeps for itself (a side file): never through a
  // link, and only a regular file with one name (safe_open.h OpenOwnFile).
  int ResetOwnReadOnly(std::string_view name);
  // Creates the file, or truncates an existing one, for reading and writing, at record 0.
  int Rewrite(std::string_view name);

  // Positions at a record; the next Read or Write transfers that record. Any position from 0
  // on is accepted (as with DOS, reading there fails later if it is past the end).
  int Seek(TRecordNo recordNo);
  // Transfers one record at the position and advances it by one. A record that is not
  // wholly in the file is a read past the end (kIoReadError).
  int Read(void* record);
  // Transfers count records from the position on, in as few system reads as the system
  // allows, and advances past them. When any of them is not wholly in the file it is a read
  // past the end (kIoReadError), and the position stays where it was.
  int ReadRecords(void* records, std::size_t count);
  int Write(const void* record);
  // Reads up to most whole records from the position into records (room for most of them)
  // and advances past them; got says how many came, 0 at the end of the file. Reading a
  // long file this way takes few system calls.
  int ReadBlock(void* records, TRecordNo most, TRecordNo& got);
  // Writes count records from the position on in one go and advances past them. On failure
  // some of them, or part of one, may be in the file: Truncate takes them away again.
  int WriteBlock(const void* records, TRecordNo count);
  // Cuts the file to its first count records.
  int Truncate(TRecordNo count);
  // Makes what was written so far durable (the data, not every time stamp).
  int Sync();
  // The number of whole records in the file, asked of the file system each time.
  int Size(TRecordNo& count) const;
  int Close();

  bool IsOpen() const { return Fd >= 0; }
  TRecordNo Position() const { return Pos; }

 private:
  int Open(std::string_view name, int flags, int access = O_RDWR, bool own = false);

  std::size_t RecSize;
  int Fd = -1;
  TRecordNo Pos = 0;
};

// The run time's I/O check around one operation: on failure, RunError with its number.
void CheckedSeek(TRecordFile& file, TRecordNo recordNo);
void CheckedRead(TRecordFile& file, void* record);
void CheckedReadRecords(TRecordFile& file, void* records, std::size_t count);
void CheckedWrite(TRecordFile& file, const void* record);
TRecordNo CheckedSize(const TRecordFile& file);
void CheckedClose(TRecordFile& file);

}  // namespace platform
