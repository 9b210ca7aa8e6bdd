#include "outlets/calls/call_texts.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "formats/call_date.h"
#include "formats/call_json.h"
#include "formats/ncid_line.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/call_log_pass.h"
#include "platform/runtime/run_error.h"
#include "text/cp866.h"

namespace kalmir {

namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The call's object as every consumer parses it, and "late" after its keys, which only the
// outlets send.
std::string OutletJson(const TCallFields& fields, TLocalDate today, bool late) {
  std::string json = CallJson(fields, today);
  json.pop_back();  // the object's closing brace
  json += late ? ",\"late\":true}" : ",\"late\":false}";
  return json;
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

TOutletCall MakeOutletCall(const TCallRecord& call, std::string_view commentCp866,
                           std::string_view line, TLocalDate today, bool late) {
  const TCallFields fields = CallFieldsOf(call, commentCp866, line);
  TOutletCall out;
  std::string ncid;
  AppendNcidLine(ncid, TNcidLineKind::Call, fields, today);
  out.NcidLine = WithoutLineEnd(std::move(ncid));
  out.Json = OutletJson(fields, today, late);
  out.Number = text::Utf8FromCp866(fields.Number);
  out.Category = text::Utf8FromCp866(fields.Category);
  out.Date = text::Utf8FromCp866(fields.Date);
  out.Time = text::Utf8FromCp866(fields.Time);
  if (auto name = NameOf(fields)) out.Name = text::Utf8FromCp866(*name);
  AppendIsoDateTime(out.DateTime, fields.Date, fields.Time, today);
  out.Late = late;
  return out;
}

std::vector<std::string> CallLogLines(std::size_t maxLines, std::string_view line,
                                      const TCommentLookup& commentFor, TLocalDate today) {
  std::vector<std::string> lines;
  TCallLogPass log;
  if (maxLines == 0 || log.Open(kCallLogFileName) != platform::kIoOk) return lines;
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
