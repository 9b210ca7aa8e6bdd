#include "outlets/calls/call_texts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "formats/call_date.h"
#include "formats/ncid_line.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/call_log_pass.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TCallFields CallFieldsOf(const TCallRecord& call, std::string_view commentCp866,
                         std::string_view line) {
  TCallFields fields;
  fields.Number = call.Number.View();
  fields.Category = call.Category.View();
  fields.Date = call.Date.View();
  fields.Time = call.Time.View();
  if (!commentCp866.empty()) fields.Comment = commentCp866;
  fields.Line = line;
  return fields;
}

std::uint64_t CallLogStamp(const std::string& path) {
  struct statx st;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_INO, &st) != 0) return 0;
  if (st.stx_mask & STATX_BTIME) {
    return static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
  }
  return st.stx_ino;
}

TOutletCall OutletCallOf(const TFedCall& call, TLocalDate today, std::uint64_t logStamp) {
  TOutletCall out;
  out.LogStamp = logStamp;
  out.Record = call.RecNo;
  out.Number = call.Record.Number.View();
  out.Category = call.Record.Category.View();
  out.Date = call.Record.Date.View();
  out.Time = call.Record.Time.View();
  out.Comment = call.Comment;
  out.Today = today;
  out.Late = call.Late;
  return out;
}

std::vector<std::string> CallLogLines(const std::string& callLog, std::size_t maxLines,
                                      std::string_view line, const TCommentLookup& commentFor,
                                      TLocalDate today) {
  std::vector<std::string> lines;
  TCallLogPass log;
  if (maxLines == 0 || log.Open(callLog) != platform::kIoOk) return lines;
  log.KeepLast(static_cast<std::int64_t>(std::min<std::size_t>(maxLines, INT64_MAX)));
  std::span<const TCallRecord> block;
  std::int64_t first = 0;
  while (log.Next(block, first) == platform::kIoOk && !block.empty()) {
    for (const TCallRecord& call : block) {
      const std::string comment = commentFor ? commentFor(call.Number.View()) : std::string();
      std::string text;
      AppendNcidLine(text, TNcidLineKind::LogEntry, CallFieldsOf(call, comment, line), today);
      lines.push_back(WithoutLineEnd(std::move(text)));
    }
  }
  return lines;
}

}  // namespace kalmir
