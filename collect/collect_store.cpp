#include "collect/collect_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "collect/line_config.h"
#include "models/calllog/call_log_file.h"
#include "models/settings/settings_file.h"
#include "platform/files/record_file.h"
#include "platform/files/replace_file.h"
#include "platform/files/safe_open.h"
#include "platform/runtime/run_error.h"
#include "text/cp866.h"
#include "text/label_code.h"

namespace kalmir {

namespace {

constexpr char kLastFile[] = "collect.last";
constexpr char kJournalFile[] = "collect.journal";
// Far above any real label; keeps a folder name within NAME_MAX.
constexpr std::size_t kMaxUnit = 200;
constexpr std::size_t kMaxPayload = 64 * 1024;

// A JSON string at text[i] (the opening quote), unescaped to UTF-8; i moves past it.
bool ReadString(std::string_view text, std::size_t& i, std::string& out) {
  if (i >= text.size() || text[i] != '"') return false;
  ++i;
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '"') return true;
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= text.size()) return false;
    const char e = text[i++];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto hex4 = [&](char32_t& v) {
          if (i + 4 > text.size()) return false;
          unsigned value = 0;
          const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 4, value, 16);
          if (ec != std::errc() || end != text.data() + i + 4) return false;
          i += 4;
          v = value;
          return true;
        };
        char32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp < 0xDC00) {
          char32_t low = 0;
          if (i + 2 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
          i += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return false;
        }
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          out += static_cast<char>(0xC0 | (cp >> 6));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          out += static_cast<char>(0xE0 | (cp >> 12));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | (cp >> 18));
          out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

void SkipSpace(std::string_view text, std::size_t& i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
}

// The string members of a flat object; other scalars are passed over. False for anything
// else (a nested value, bad syntax, bytes after the object).
bool ReadFlatObject(std::string_view text, std::map<std::string, std::string>& strings) {
  std::size_t i = 0;
  SkipSpace(text, i);
  if (i >= text.size() || text[i++] != '{') return false;
  SkipSpace(text, i);
  if (i < text.size() && text[i] == '}') {
    ++i;
  } else {
    for (;;) {
      std::string key;
      SkipSpace(text, i);
      if (!ReadString(text, i, key)) return false;
      SkipSpace(text, i);
      if (i >= text.size() || text[i++] != ':') return false;
      SkipSpace(text, i);
      if (i >= text.size()) return false;
      if (text[i] == '"') {
        std::string value;
        if (!ReadString(text, i, value)) return false;
        strings[key] = std::move(value);
      } else {
        const std::size_t start = i;
        while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ' ') ++i;
        const std::string_view word = text.substr(start, i - start);
        if (word != "null" && word != "true" && word != "false") {
          double ignored = 0;
          const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), ignored);
          if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return false;
        }
      }
      SkipSpace(text, i);
      if (i >= text.size()) return false;
      if (text[i] == ',') {
        ++i;
        continue;
      }
      if (text[i++] != '}') return false;
      break;
    }
  }
  SkipSpace(text, i);
  return i == text.size();
}

template <typename T>
bool Decimal(std::string_view text, T& value) {
  if (text.empty() || text.size() > 20) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The logs of a unit remembered per line: the current one and those before it, so that a
// call of an earlier log delivered again after the new one began is still known.
constexpr std::size_t kStampsKept = 8;
using TTaken = std::vector<std::pair<std::uint64_t, std::int64_t>>;  // stamp, last record

bool ParseLast(std::string_view text, TTaken& taken) {
  taken.clear();
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t colon = line.find(':');
    std::uint64_t stamp = 0;
    std::int64_t record = 0;
    if (colon == std::string_view::npos || !Decimal(line.substr(0, colon), stamp) ||
        !Decimal(line.substr(colon + 1), record) || record < 0 || taken.size() == kStampsKept)
      return false;
    taken.emplace_back(stamp, record);
  }
  return !taken.empty();
}

std::string LastText(const TTaken& taken) {
  std::string text;
  for (const auto& [stamp, record] : taken)
    text += std::to_string(stamp) + ":" + std::to_string(record) + "\n";
  return text;
}

// That record of the log stamp is taken: the stamp becomes the current log.
void NoteTaken(TTaken& taken, std::uint64_t stamp, std::int64_t record) {
  const auto known =
      std::find_if(taken.begin(), taken.end(), [&](const auto& log) { return log.first == stamp; });
  if (known != taken.end()) {
    record = std::max(record, known->second);
    taken.erase(known);
  }
  taken.emplace_back(stamp, record);
  if (taken.size() > kStampsKept) taken.erase(taken.begin());
}

// The journal holds "<index> <stamp>:<record>\n" for each call written since collect.last
// was last replaced, each line written before its call: index is where in the log the call
// went. Entries of calls that reached the log (index below its count) are taken; later lines,
// bad lines and whatever lies past kMaxJournal bytes count for nothing.
constexpr std::size_t kMaxJournal = 4 << 20;
// Eight "<stamp>:<record>" lines fit many times over.
constexpr std::size_t kMaxLast = 512;

void ReplayJournal(std::string_view text, platform::TRecordNo logCount, TTaken& taken) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    const std::size_t colon = line.find(':');
    std::int64_t index = 0, record = 0;
    std::uint64_t stamp = 0;
    if (space == std::string_view::npos || colon == std::string_view::npos || colon < space ||
        !Decimal(line.substr(0, space), index) ||
        !Decimal(line.substr(space + 1, colon - space - 1), stamp) ||
        !Decimal(line.substr(colon + 1), record) || record < 0)
      continue;
    if (index >= kFirstCallRecord && index < static_cast<std::int64_t>(logCount))
      NoteTaken(taken, stamp, record);
  }
}

// At most the first most bytes of a file of our own (never through a link); missing says
// whether there was no such file.
std::string ReadOwnFileUpTo(const std::string& path, std::size_t most, bool* missing = nullptr) {
  const int fd = platform::OpenOwnFile(path, O_RDONLY);
  if (missing) *missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return {};
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size >= 0)
    most = std::min(most, static_cast<std::size_t>(st.st_size));
  std::string text(most, '\0');
  std::size_t have = 0;
  ssize_t got = 0;
  while (have < most && (got = read(fd, text.data() + have, most - have)) > 0)
    have += static_cast<std::size_t>(got);
  close(fd);
  text.resize(have);
  return text;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<TCollectedCall> ParseCallMessage(std::string_view json, std::string& why) {
  if (json.size() > kMaxPayload) {
    why = "a message too long to be a call";
    return std::nullopt;
  }
  std::map<std::string, std::string> fields;
  if (!ReadFlatObject(json, fields)) {
    why = "a message that is no call's JSON";
    return std::nullopt;
  }
  const auto id = fields.find("id");
  if (id == fields.end()) {
    why = "a call without an id (a unit of an older version?)";
    return std::nullopt;
  }
  TCollectedCall call;
  const std::string_view text = id->second;
  const std::size_t last = text.rfind(':');
  const std::size_t first = last == std::string_view::npos ? last : text.rfind(':', last - 1);
  if (first == std::string_view::npos || first == 0 ||
      !Decimal(text.substr(first + 1, last - first - 1), call.Stamp) ||
      !Decimal(text.substr(last + 1), call.Record) || call.Record < 0) {
    why = "a call whose id is not <unit>:<stamp>:<record>";
    return std::nullopt;
  }
  call.Unit = std::string(text.substr(0, first));
  const auto label = text::LabelOfCode(call.Unit);
  if (call.Unit.size() > kMaxUnit || !label || text::LabelCode(*label) != call.Unit) {
    why = "a call whose unit is not the code of a line label";
    return std::nullopt;
  }
  auto field = [&](const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : text::Cp866FromUtf8(it->second);
  };
  call.Call = MakeCallRecord(field("number"), field("category"), field("date"), field("time"));
  return call;
}

struct TCollectStore::TLine {
  TLine() : File(sizeof(TCallRecord)) {}
  ~TLine() {
    if (Journal >= 0) close(Journal);
  }
  std::string Folder;
  platform::TRecordFile File;
  // Records in the log: the collector is its one writer, so it is asked of the file only once.
  platform::TRecordNo Count = 0;
  int Journal = -1;  // collect.journal, open for appending; -1: not open
  std::size_t JournalFailed = 0;
  // The last record taken of each log, the current one last; and as it is on disk.
  TTaken Taken;
  TTaken Durable;
  // Since the last Flush: calls written, and calls that failed to go in.
  std::size_t Written = 0;
  std::size_t Failed = 0;
};

TCollectStore::TCollectStore(std::string dir, std::size_t maxLines, TLog log)
    : Dir_(std::move(dir)), MaxLines_(maxLines), Log_(std::move(log)) {
  TSettingsRec rec;
  std::memset(&rec, 0, sizeof rec);
  const std::string settings = Dir_ + "/" + std::string(kSettingsFileName);
  if (ReadSettingsFile(settings, rec).Code != platform::kIoOk) {
    Problem_ = "cannot read " + settings + " (kalmir setup " + Dir_ + " makes the folder)";
    return;
  }
  const std::string book = DefaultBookNameOf(rec);
  BookName_ = !book.empty() && book[0] == '/' ? book : "../../" + book;
  if (BookName_.size() > 79) {
    Problem_ = "the phone book's name in " + settings + " is too long for the lines' settings";
    return;
  }
  const std::string lines = Dir_ + "/lines";
  if (mkdir(lines.c_str(), 0777) != 0 && errno != EEXIST) {
    Problem_ = "cannot make " + lines + ": " + std::strerror(errno);
    return;
  }
  if (!IsFolder(lines)) {
    Problem_ = lines + " is not a folder";
    return;
  }
  if (DIR* d = opendir(lines.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && IsFolder(lines + "/" + name)) ++Known_;
    }
    closedir(d);
  }
}

TCollectStore::~TCollectStore() = default;

TCollectStore::TLine* TCollectStore::LineOf(const std::string& unit) {
  if (const auto it = Lines_.find(unit); it != Lines_.end()) return it->second.get();
  if (Refused_.count(unit)) return nullptr;
  auto line = std::make_unique<TLine>();
  line->Folder = Dir_ + "/lines/" + unit;
  const std::string log = line->Folder + "/" + std::string(kCallLogFileName);
  const std::string label = text::LabelOfCode(unit).value_or(unit);
  if (!IsFolder(line->Folder)) {
    if (Known_ >= MaxLines_) {
      Refused_.insert(unit);
      Log_("new line \"" + label + "\" refused: collect_max_lines (" + std::to_string(MaxLines_) +
           ") lines are kept already");
      return nullptr;
    }
    TSettingsRec rec;
    std::memset(&rec, 0, sizeof rec);
    AssignDefaultSettings(rec);
    std::memset(rec.DefaultBookName, 0, sizeof rec.DefaultBookName);
    rec.DefaultBookName[0] = static_cast<uint8_t>(BookName_.size());
    std::memcpy(rec.DefaultBookName + 1, BookName_.data(), BookName_.size());
    const std::string settings = line->Folder + "/" + std::string(kSettingsFileName);
    if (mkdir(line->Folder.c_str(), 0777) != 0 ||
        platform::CreateNewFile(log, std::string(kFirstCallRecord * sizeof(TCallRecord), '\0')) !=
            platform::kIoOk ||
        platform::CreateNewFile(settings, std::string_view(reinterpret_cast<const char*>(&rec),
                                                           sizeof rec)) != platform::kIoOk) {
      Refused_.insert(unit);
      Log_("cannot make the folder of line \"" + label + "\": " + line->Folder);
      return nullptr;
    }
    // Its book lies outside the line's folder, which only settings nobody else may change can
    // name; the collector's, not a member's, to change.
    chmod(settings.c_str(), 0644);
    ++Known_;
    Log_("new line \"" + label + "\" in " + line->Folder);
  }
  // Also for a folder of an earlier version, which has none.
  MakeLineConfig(line->Folder, label, Log_);
  if (line->File.Reset(log) != platform::kIoOk) {
    Refused_.insert(unit);
    Log_("cannot open " + log + "; the calls of line \"" + label + "\" are dropped");
    return nullptr;
  }
  bool missing = false;
  const std::string last = ReadOwnFileUpTo(line->Folder + "/" + kLastFile, kMaxLast, &missing);
  if (!ParseLast(last, line->Taken) && !missing) {
    Log_("the last id of line \"" + label + "\" cannot be read; its next call starts afresh");
  }
  // Calls written after the side file was last replaced, by a collector that was killed
  // before its flush: their ids are in the journal, so a delivery of them again is a repeat.
  line->Durable = line->Taken;
  const std::string journal = line->Folder + "/" + kJournalFile;
  if (line->File.Size(line->Count) != platform::kIoOk) {
    Refused_.insert(unit);
    Log_("cannot read " + log + "; the calls of line \"" + label + "\" are dropped");
    return nullptr;
  }
  ReplayJournal(ReadOwnFileUpTo(journal, kMaxJournal), line->Count, line->Taken);
  line->Journal = platform::OpenOwnFile(journal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (line->Journal < 0)
    Log_("cannot open " + journal + " (" + std::strerror(errno) +
         "); a collector killed may take calls of line \"" + label + "\" twice");
  ReplaceLast(*line);
  return Lines_.emplace(unit, std::move(line)).first->second.get();
}

// The side file says what is taken now; the journal, whose entries it then covers, is emptied.
void TCollectStore::ReplaceLast(TLine& line) {
  if (line.Taken != line.Durable) {
    if (platform::ReplaceOwnFile(line.Folder + "/" + kLastFile, LastText(line.Taken)).Code !=
        platform::kIoOk) {
      Log_("cannot write " + line.Folder + "/" + kLastFile);
      return;
    }
    line.Durable = line.Taken;
  }
  if (line.Journal >= 0 && ftruncate(line.Journal, 0) != 0)
    Log_("cannot empty " + line.Folder + "/" + kJournalFile);
}

void TCollectStore::OnAppended(TAppended appended) { AppendedHook_ = std::move(appended); }

void TCollectStore::Take(std::string_view payload) {
  std::string why;
  std::optional<TCollectedCall> call = ParseCallMessage(payload, why);
  if (!call) {
    if (Unreadable_.insert(why).second) Log_(why + ": dropped (logged once)");
    return;
  }
  TLine* line = LineOf(call->Unit);
  if (!line) return;
  auto& taken = line->Taken;
  const auto known = std::find_if(taken.begin(), taken.end(),
                                  [&](const auto& log) { return log.first == call->Stamp; });
  if (known != taken.end() && call->Record <= known->second) {
    ++Repeats_;
    return;
  }
  // Written now, while the message is being handled: libmosquitto has acknowledged it before
  // it calls us, so a collector killed from here on would lose it if it were only queued.
  // Once written it is in the kernel's page cache and outlives the process; Flush makes it
  // durable against a power loss.
  const platform::TRecordNo count = line->Count;
  if (line->Journal >= 0) {
    const std::string entry = std::to_string(count) + " " + std::to_string(call->Stamp) + ":" +
                              std::to_string(call->Record) + "\n";
    if (write(line->Journal, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()) &&
        line->JournalFailed++ == 0)
      Log_("cannot write " + line->Folder + "/" + kJournalFile +
           "; a collector killed now may take calls twice");
  }
  int rc = line->File.Seek(count);
  if (rc == platform::kIoOk) rc = line->File.WriteBlock(&call->Call, 1);
  if (line->Written == 0 && line->Failed == 0) Dirty_.push_back(line);
  if (rc != platform::kIoOk) {
    line->File.Truncate(count);
    if (line->Failed++ == 0)
      Log_("cannot append a call to " + line->Folder + "/" + std::string(kCallLogFileName) + " (" +
           platform::IoErrorText(rc) + "); the calls that fail to go in are lost");
    return;
  }
  NoteTaken(taken, call->Stamp, call->Record);
  ++line->Count;
  ++line->Written;
  ++Appended_;
  if (AppendedHook_) AppendedHook_(call->Unit, call->Call, static_cast<std::int64_t>(count));
}

void TCollectStore::Flush() {
  for (TLine* line : Dirty_) {
    // A failed sync leaves the calls in the file as written; only their durability is in doubt.
    if (const int rc = line->Written ? line->File.Sync() : platform::kIoOk; rc != platform::kIoOk)
      Log_("cannot make " + std::to_string(line->Written) + " calls durable in " + line->Folder +
           "/" + std::string(kCallLogFileName) + " (" + platform::IoErrorText(rc) + ")");
    ReplaceLast(*line);
    if (line->Failed > 1)
      Log_(std::to_string(line->Failed) + " calls could not be appended to " + line->Folder + "/" +
           std::string(kCallLogFileName) + " in this batch; they are lost");
    line->Written = 0;
    line->Failed = 0;
  }
  Dirty_.clear();
}

}  // namespace kalmir
