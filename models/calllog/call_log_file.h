// The call log file "KALMIR.OPS" of the data folder (models/datafolder/data_folder.h names its
// path; the current folder's by default): the one store of every call the
// program has taken, a plain run of 22-byte TCallRecords with no header and no count.
//
// One global object, CallLogFile, is open from the call log view's construction to its
// destruction and shared by everything that reads the log (the view, marking, the search)
// and by the one writer (the decoder of the unit's memory). Every operation positions
// before it transfers, so nobody relies on where someone else left the file. The file is
// only ever appended to: no record is rewritten or removed, and the file is never created.
//
// Failures: the open reports back (the call log view shows its message and ends the program,
// views/calllog/call_log_open_failure.h), and so does AppendWhole, which leaves no part of a
// record behind; any other failure after that is the run-time I/O stop with the error's
// number as exit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "models/calllog/call_record.h"
#include "platform/files/record_file.h"

namespace kalmir {

inline constexpr std::string_view kCallLogFileName = "KALMIR.OPS";
// The first record that is a call: records 0 and 1 lead the file and are never shown or
// searched.
inline constexpr TCallRecNo kFirstCallRecord = 2;

class TCallLogFile {
 public:
  TCallLogFile();

  // Opens the existing file at path for reading and writing; an I/O error number, kIoOk on
  // success.
  int Open(std::string_view path = kCallLogFileName);
  // Opens the existing file at path for reading only (a log in a folder the reader may read
  // but not write); an I/O error number, kIoOk on success.
  int OpenReadOnly(std::string_view path);
  bool IsOpen() const { return File.IsOpen(); }
  void Close();

  // The number of whole records, asked of the file system at every call; a trailing partial
  // record does not count. A file beyond the range of TCallRecNo counts as the largest.
  TCallRecNo RecordCount() const;
  // The number of whole records into count, whatever their number; an I/O error number.
  int Records(std::int64_t& count) const;
  // Record n, 0 <= n < RecordCount(); any other n is a read past the end.
  TCallRecord ReadRecord(TCallRecNo n);
  // Records first .. first + records.size() - 1, all of them below RecordCount(), in one
  // positioned read; any other range is a read past the end.
  void ReadRecords(TCallRecNo first, std::span<TCallRecord> records);
  // Reads whole records from record first on into records, as many as it holds or the file
  // has; got says how many came, 0 past the end. An I/O error number, kIoOk on success.
  // The bulk reader of the log builds on this (call_log_pass.h).
  int ReadBlock(std::int64_t first, std::span<TCallRecord> records, std::size_t& got);
  // Writes rec as record RecordCount(), over any trailing partial record.
  void AppendRecord(const TCallRecord& rec);
  // Appends the records one after the other, in the order given, all of them or none: when
  // the write fails (a full disk), the file is cut back to the whole records it had before
  // and the I/O error number returned; kIoOk when they are all in.
  int AppendWhole(const std::vector<TCallRecord>& records);

 private:
  platform::TRecordFile File;
};

extern TCallLogFile CallLogFile;

// Opens CallLogFile on the file at path; false when the file cannot be opened.
// readOnlyIfRefused: a log the user may not write is opened for reading only (a folder whose
// log only another process appends to).
bool OpenCallLog(std::string_view path = kCallLogFileName, bool readOnlyIfRefused = false);

}  // namespace kalmir
