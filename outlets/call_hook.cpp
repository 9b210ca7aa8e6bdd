#include "outlets/call_hook.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "formats/call_date.h"
#include "text/cp866.h"

extern char** environ;

namespace kalmir {

namespace {

// Written to by the SIGCHLD handler; read by every TCallHook that reaps that way.
int gChildPipe[2] = {-1, -1};

void OnSigchld(int) {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const auto n = write(gChildPipe[1], &byte, 1);
  errno = saved;
}

bool InstallSigchld() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    if (pipe2(gChildPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSigchld;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ok = sigaction(SIGCHLD, &action, nullptr) == 0;
  });
  return ok;
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

bool PidfdWorks() {
  const int fd = OpenPidfd(getpid());
  if (fd < 0) return false;
  close(fd);
  return true;
}

// One log line per line of the hook's output, with control characters shown as '?'.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 && c != '\t') || u == 0x7f ? '?' : c;
  }
  return out;
}

std::string Seconds(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
  return std::to_string(ms.count()) + " ms";
}

}  // namespace

struct TCallHook::TRun {
  pid_t Pid = -1;
  std::string Number;
  int Pidfd = -1;
  platform::TEventLoop::THandle PidWatch = 0;
  int Input = -1;
  platform::TEventLoop::THandle InputWatch = 0;
  std::string Payload;
  std::size_t Written = 0;
  int Errors = -1;
  platform::TEventLoop::THandle ErrorsWatch = 0;
  std::string ErrorText;
  std::size_t ErrorsLost = 0;
  platform::TEventLoop::THandle Timer = 0;
  bool TimedOut = false;
};

TCallHook::TCallHook(platform::TEventLoop& loop, TCallHookOptions options, TLog log)
    : Loop_(loop), Options_(std::move(options)), Log_(std::move(log)) {
  UseSigchld_ = Options_.ForceSigchld || !PidfdWorks();
  if (UseSigchld_) {
    if (InstallSigchld()) {
      SigchldWatch_ = Loop_.Watch(gChildPipe[0], POLLIN, [this](short) { ReapAny(); });
    } else {
      Log_("on_call: cannot watch for ended hooks: " + std::string(std::strerror(errno)));
    }
  }
}

TCallHook::~TCallHook() {
  for (auto& [pid, run] : Runs_) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (run->PidWatch) Loop_.Unwatch(run->PidWatch);
    if (run->Pidfd >= 0) close(run->Pidfd);
    CloseInput(*run);
    if (run->ErrorsWatch) Loop_.Unwatch(run->ErrorsWatch);
    if (run->Errors >= 0) close(run->Errors);
    if (run->Timer) Loop_.Cancel(run->Timer);
  }
  if (SigchldWatch_) Loop_.Unwatch(SigchldWatch_);
  Loop_.Cancel(DroppedTimer_);
  ReportDropped();
}

bool TCallHook::Runnable() {
  struct stat st {};
  std::string why;
  if (stat(Options_.Program.c_str(), &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (access(Options_.Program.c_str(), X_OK) != 0) {
    why = std::strerror(errno);
  }
  if (why.empty()) {
    if (MissingReported_) Log_("on_call: " + Options_.Program + " can be run again");
    MissingReported_ = false;
    return true;
  }
  if (!MissingReported_) {
    Log_("on_call: cannot run " + Options_.Program + ": " + why +
         "; calls go without the hook until it can be run");
  }
  MissingReported_ = true;
  return false;
}

THookCall HookCallOf(const TOutletCall& call) {
  const TCallFields fields = call.Fields();
  THookCall hook;
  hook.Number = text::Utf8FromCp866(fields.Number);
  hook.Category = text::Utf8FromCp866(fields.Category);
  hook.Date = text::Utf8FromCp866(fields.Date);
  hook.Time = text::Utf8FromCp866(fields.Time);
  if (auto name = NameOf(fields)) hook.Name = text::Utf8FromCp866(*name);
  hook.Line = call.Line;
  hook.Json = OutletCallJson(call);
  hook.Late = call.Late;
  AppendIsoDateTime(hook.DateTime, fields.Date, fields.Time, call.Today);
  return hook;
}

void TCallHook::Run(THookCall call) {
  if (Runs_.size() < Options_.MaxRunning) {
    Spawn(std::move(call));
    return;
  }
  if (Waiting_.size() >= Options_.MaxWaiting) {
    Dropped(call);
    return;
  }
  Waiting_.push_back(std::move(call));
}

void TCallHook::Dropped(const THookCall& call) {
  if (DroppedCount_++ == 0) {
    DroppedFirst_ = call.Number;
    DroppedRunning_ = Runs_.size();
    DroppedWaiting_ = Waiting_.size();
    // Due at once, so it runs after the handler that is handing the calls over.
    DroppedTimer_ = Loop_.After(std::chrono::milliseconds(0), [this] {
      DroppedTimer_ = 0;
      ReportDropped();
    });
  }
  DroppedLast_ = call.Number;
}

void TCallHook::ReportDropped() {
  if (DroppedCount_ == 0) return;
  std::string line = "on_call: " + std::to_string(DroppedRunning_) + " hooks running and " +
                     std::to_string(DroppedWaiting_) + " waiting; no hook for ";
  line += DroppedCount_ == 1 ? "the call from " + Printable(DroppedFirst_)
                             : std::to_string(DroppedCount_) + " calls, from " +
                                   Printable(DroppedFirst_) + " to " + Printable(DroppedLast_);
  DroppedCount_ = 0;
  Log_(line);
}

void TCallHook::Spawn(THookCall call) {
  if (!Runnable()) return;
  int input[2], errors[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    Log_("on_call: cannot start " + Options_.Program + ": " + std::strerror(errno));
    return;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    Log_("on_call: cannot start " + Options_.Program + ": " + std::strerror(errno));
    close(input[0]);
    close(input[1]);
    return;
  }
  // The child's ends become 0 and 2 (dup2 clears close-on-exec), and nothing else of ours
  // reaches it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A group of its own, so the time limit reaches what it starts too; signals as a fresh
  // program has them, whatever this process ignores or blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  const std::string late = call.Late ? "1" : "0";
  const std::array<std::pair<const char*, const std::string*>, 8> fields = {{
      {"KALMIR_NUMBER", &call.Number},
      {"KALMIR_CATEGORY", &call.Category},
      {"KALMIR_DATE", &call.Date},
      {"KALMIR_TIME", &call.Time},
      {"KALMIR_NAME", &call.Name},
      {"KALMIR_LINE", &call.Line},
      {"KALMIR_LATE", &late},
      {"KALMIR_DATETIME", &call.DateTime},
  }};
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool ours = false;
    for (const auto& [name, value] : fields) {
      const std::string_view n(name);
      ours = ours || (entry.starts_with(n) && entry.size() > n.size() && entry[n.size()] == '=');
    }
    if (!ours) env.emplace_back(entry);
  }
  for (const auto& [name, value] : fields) {
    std::string entry = std::string(name) + "=";
    for (char c : *value) {
      if (c != '\0') entry += c;
    }
    env.push_back(std::move(entry));
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = Options_.Program;
  char* argv[] = {program.data(), nullptr};

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(input[1]);
  close(errors[1]);
  if (rc != 0) {
    close(input[0]);
    close(errors[0]);
    if (rc == ENOENT || rc == EACCES || rc == ENOEXEC || rc == ENOTDIR) {
      if (!MissingReported_) {
        Log_("on_call: cannot run " + Options_.Program + ": " + std::strerror(rc) +
             "; calls go without the hook until it can be run");
      }
      MissingReported_ = true;
    } else {
      Log_("on_call: cannot start " + Options_.Program + ": " + std::strerror(rc));
    }
    return;
  }

  auto run = std::make_unique<TRun>();
  TRun& r = *run;
  r.Pid = pid;
  r.Number = call.Number;
  r.Payload = std::move(call.Json);
  r.Input = input[0];
  r.Errors = errors[0];
  fcntl(r.Input, F_SETFL, fcntl(r.Input, F_GETFL) | O_NONBLOCK);
  fcntl(r.Errors, F_SETFL, fcntl(r.Errors, F_GETFL) | O_NONBLOCK);
  Runs_.emplace(pid, std::move(run));
  r.ErrorsWatch = Loop_.Watch(r.Errors, POLLIN, [this, pid](short) {
    if (auto it = Runs_.find(pid); it != Runs_.end()) ReadErrors(*it->second);
  });
  r.InputWatch = Loop_.Watch(r.Input, POLLOUT, [this, pid](short) {
    if (auto it = Runs_.find(pid); it != Runs_.end()) WriteInput(*it->second);
  });
  r.Timer = Loop_.After(Options_.TimeLimit, [this, pid] {
    auto it = Runs_.find(pid);
    if (it == Runs_.end()) return;
    it->second->Timer = 0;
    it->second->TimedOut = true;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  });
  if (!UseSigchld_) {
    // A child that has already ended is still there to be reaped, so this cannot miss it.
    r.Pidfd = OpenPidfd(pid);
    if (r.Pidfd >= 0) {
      fcntl(r.Pidfd, F_SETFD, FD_CLOEXEC);
      r.PidWatch = Loop_.Watch(r.Pidfd, POLLIN, [this, pid](short) { Reap(pid); });
    } else {
      Log_("on_call: cannot watch hook " + std::to_string(pid) + ": " + std::strerror(errno));
    }
  }
  WriteInput(r);
  if (UseSigchld_) ReapAny();  // it may have ended before the handler's byte was watched
}

void TCallHook::WriteInput(TRun& r) {
  while (r.Input >= 0 && r.Written < r.Payload.size()) {
    const ssize_t n = send(r.Input, r.Payload.data() + r.Written, r.Payload.size() - r.Written,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      r.Written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the watch calls again when the hook has read some
    } else {
      break;  // it closed its input or ended: what it did not read is not needed
    }
  }
  CloseInput(r);
}

void TCallHook::CloseInput(TRun& r) {
  if (r.InputWatch) Loop_.Unwatch(r.InputWatch);
  r.InputWatch = 0;
  if (r.Input >= 0) close(r.Input);
  r.Input = -1;
}

void TCallHook::ReadErrors(TRun& r) {
  char buffer[4096];
  while (r.Errors >= 0) {
    const ssize_t n = read(r.Errors, buffer, sizeof buffer);
    if (n > 0) {
      const std::size_t room =
          Options_.StderrLimit - std::min(Options_.StderrLimit, r.ErrorText.size());
      const std::size_t take = std::min(room, static_cast<std::size_t>(n));
      r.ErrorText.append(buffer, take);
      r.ErrorsLost += static_cast<std::size_t>(n) - take;  // read on, so the hook never blocks
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of file: the hook and whatever it started have closed it.
    Loop_.Unwatch(r.ErrorsWatch);
    r.ErrorsWatch = 0;
    close(r.Errors);
    r.Errors = -1;
  }
}

void TCallHook::Reap(pid_t pid) {
  auto it = Runs_.find(pid);
  if (it == Runs_.end()) return;
  int status = 0;
  const pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == 0) return;
  Finish(*it->second, done == pid ? status : -1);
}

void TCallHook::ReapAny() {
  char drain[64];
  while (read(gChildPipe[0], drain, sizeof drain) > 0) {
  }
  std::vector<pid_t> pids;
  for (const auto& [pid, run] : Runs_) pids.push_back(pid);
  for (pid_t pid : pids) Reap(pid);
}

void TCallHook::Finish(TRun& r, int status) {
  // What it wrote before it ended is in the pipe; a process it left behind may keep the pipe
  // open, so the rest is not waited for.
  ReadErrors(r);
  std::string what;
  if (status == -1) {
    what = "ended, its status lost";
  } else if (WIFEXITED(status)) {
    what = WEXITSTATUS(status) == 0 ? "finished"
                                    : "exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    what = r.TimedOut ? "was killed after the time limit of " + Seconds(Options_.TimeLimit)
                      : "was killed by signal " + std::to_string(WTERMSIG(status));
  }
  Log_("on_call: " + Options_.Program + " " + what + " (call from " + Printable(r.Number) + ")");
  std::string_view text = r.ErrorText;
  while (!text.empty()) {
    const auto end = text.find('\n');
    Log_("on_call: stderr: " + Printable(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (r.ErrorsLost > 0) {
    Log_("on_call: stderr: (" + std::to_string(r.ErrorsLost) + " more bytes not shown)");
  }
  const pid_t pid = r.Pid;
  if (r.PidWatch) Loop_.Unwatch(r.PidWatch);
  if (r.Pidfd >= 0) close(r.Pidfd);
  CloseInput(r);
  if (r.ErrorsWatch) Loop_.Unwatch(r.ErrorsWatch);
  if (r.Errors >= 0) close(r.Errors);
  if (r.Timer) Loop_.Cancel(r.Timer);
  Runs_.erase(pid);
  while (!Waiting_.empty() && Runs_.size() < Options_.MaxRunning) {
    THookCall next = std::move(Waiting_.front());
    Waiting_.pop_front();
    Spawn(std::move(next));
  }
}

}  // namespace kalmir
