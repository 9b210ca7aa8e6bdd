// The call logs the call log benchmarks run on: a folder of its own under /tmp, current while
// it lives, holding "KALMIR.OPS" of the given length, and the call log window opened in it as
// the application opens it. The log is in the page cache once written.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "views/calllog/call_log_window.h"

namespace kalmir::bench {

// Record k of every benchmark log: the two empty leading records, then number "5" and k in
// six digits (k % 1,000,000), category "1", day 5 of month 3 at 9:05.
inline TCallRecord BenchRecord(long k) {
  if (k < 2) return TCallRecord{};
  char number[16];
  std::snprintf(number, sizeof number, "5%06ld", k % 1000000);
  return MakeCallRecord(number, "1", "05. 3", " 9:05");
}

// Appends records first .. first + count - 1 to the log at path.
inline void AppendBenchRecords(long first, long count,
                               const std::string& path = std::string(kCallLogFileName)) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (long k = first; k < first + count; ++k) {
    const TCallRecord rec = BenchRecord(k);
    out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  if (!out) std::abort();
}

class TLogFolder {
 public:
  explicit TLogFolder(long count) : Old(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalmir-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Path = pattern;
    std::filesystem::current_path(Path);
    AppendBenchRecords(0, count);
  }
  ~TLogFolder() {
    std::filesystem::current_path(Old);
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  TLogFolder(const TLogFolder&) = delete;
  TLogFolder& operator=(const TLogFolder&) = delete;

  const std::filesystem::path& Folder() const { return Path; }

 private:
  std::filesystem::path Old;
  std::filesystem::path Path;
};

// The call log window over the desktop's top rows, as the application places it.
inline TCallLogWindow* OpenCallLogWindow() {
  tv::TRect r = tv::Desktop->GetExtent();
  r.B.Y -= 3;
  auto* w = new TCallLogWindow(r, "calls", 1);
  tv::Desktop->InsertWindow(w);
  return w;
}

}  // namespace kalmir::bench
