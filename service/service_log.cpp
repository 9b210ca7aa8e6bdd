#include "service/service_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "text/utf8.h"

namespace kalmir {

namespace {

constexpr int kPriorityFault = 3;   // LOG_ERR
constexpr int kPriorityInfo = 6;    // LOG_INFO
constexpr int kPriorityDetail = 7;  // LOG_DEBUG

TServiceLog::TStyle StyleOf(int fd) {
  if (const char* stream = std::getenv("JOURNAL_STREAM")) {
    struct stat st;
    if (fstat(fd, &st) == 0 &&
        std::string(stream) == std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino))
      return TServiceLog::TStyle::Journal;
  }
  if (!isatty(fd)) return TServiceLog::TStyle::Plain;
  // NO_COLOR (no-color.org) and a terminal that shows no colour keep the time stamps only.
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  if ((noColour && *noColour) || (term && std::string(term) == "dumb"))
    return TServiceLog::TStyle::TerminalPlain;
  return TServiceLog::TStyle::Terminal;
}

}  // namespace

TServiceLog::TServiceLog(bool verbose, int fd) : Verbose_(verbose), Fd_(fd), Style_(StyleOf(fd)) {}

void TServiceLog::Info(std::string_view line) const { Write(line, kPriorityInfo); }
void TServiceLog::Fault(std::string_view line) const { Write(line, kPriorityFault); }
void TServiceLog::Detail(std::string_view line) const {
  if (Verbose_) Write(line, kPriorityDetail);
}

std::string TServiceLog::Format(std::string_view line, int priority, TStyle style) {
  std::string out;
  if (style == TStyle::Journal) {
    out = "<" + std::to_string(priority) + ">";
  } else if (style == TStyle::Terminal || style == TStyle::TerminalPlain) {
    char stamp[16];
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    out.append(stamp, std::strftime(stamp, sizeof stamp, "%H:%M:%S ", &local));
    if (style == TStyle::Terminal && priority == kPriorityFault) out += "\x1b[31m";
    if (style == TStyle::Terminal && priority == kPriorityDetail) out += "\x1b[2m";
  }
  text::AppendWithoutControls(out, line);
  if (style == TStyle::Terminal && priority != kPriorityInfo) out += "\x1b[0m";
  out += '\n';
  return out;
}

void TServiceLog::Write(std::string_view line, int priority) const {
  const std::string text = Format(line, priority, Style_);
  // One write per line, so lines of other writers to the same stream never cut into it.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(Fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written is no reason to stop
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace kalmir
