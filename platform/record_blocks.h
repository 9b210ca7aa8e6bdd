// A file of fixed-size records read many records at a time, and only read: for passes over a
// whole file (an export or the statistics of a long call log) that would cost a system call
// per record through TRecordFile, and for folders whose files the reader may read but not
// write. The count is asked of the file system each time, as TRecordFile does; records
// appended meanwhile by another process are simply there, and a trailing partial record is
// not counted.
//
// Every operation returns an I/O error number of run_error.h (kIoOk on success).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/record_file.h"

namespace platform {

class TRecordBlockReader {
 public:
  explicit TRecordBlockReader(std::size_t recordSize) : RecSize(recordSize) {}
  ~TRecordBlockReader();
  TRecordBlockReader(const TRecordBlockReader&) = delete;
  TRecordBlockReader& operator=(const TRecordBlockReader&) = delete;

  // Opens an existing file for reading. Never creates a file.
  int Open(std::string_view name);
  // The number of whole records in the file.
  int Size(TRecordNo& count) const;
  // Reads up to count records from record first on into buffer (count * record size bytes);
  // got is the number of whole records read, fewer than count only at the end of the file.
  int Read(TRecordNo first, void* buffer, std::size_t count, std::size_t& got);
  int Close();

  bool IsOpen() const { return Fd >= 0; }

 private:
  std::size_t RecSize;
  int Fd = -1;
};

}  // namespace platform
