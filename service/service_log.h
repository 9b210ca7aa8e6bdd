// The service's log: one line per event on standard error, the way journald takes a service's
// output. Under journald (JOURNAL_STREAM names our standard error) each line carries its
// priority as a "<N>" prefix; on a terminal a fault is shown in red and the time of day leads
// each line (without the colour under NO_COLOR or TERM=dumb); anywhere else (a file, a pipe)
// the lines are plain. Text is UTF-8; a control
// character in a line (a phone book comment may hold any byte) becomes '?', so one event is
// always one line.
#pragma once

#include <string>
#include <string_view>

namespace kalmir {

class TServiceLog {
 public:
  enum class TStyle { Plain, Terminal, TerminalPlain, Journal };

  // Looks at fd to choose the style.
  explicit TServiceLog(bool verbose, int fd = 2);
  TServiceLog(bool verbose, int fd, TStyle style) : Verbose_(verbose), Fd_(fd), Style_(style) {}

  // Something that happened: a call, the port back, the service started.
  void Info(std::string_view line) const;
  // Something that went wrong and that the service outlives.
  void Fault(std::string_view line) const;
  // Protocol detail, only with --verbose.
  void Detail(std::string_view line) const;

  bool Verbose() const { return Verbose_; }

  // The line as it is written, line end included (for tests).
  static std::string Format(std::string_view line, int priority, TStyle style);

 private:
  void Write(std::string_view line, int priority) const;
  bool Verbose_;
  int Fd_;
  TStyle Style_;
};

}  // namespace kalmir
