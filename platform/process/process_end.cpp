#include "platform/process/process_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "platform/runtime/terminal_restore.h"
#include "platform/serial/device_lock.h"

namespace platform {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kEndSignals[] = {SIGHUP, SIGTERM, SIGINT};

// Room for the handler even when the stack it interrupted is used up; never freed.
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) char AltStack[kAltStackSize];

std::atomic<bool> Guarded{false};
std::atomic<bool> Caught{false};
std::atomic<int> Requested{0};
std::atomic<bool> ReloadCaught{false};
std::atomic<bool> ReloadRequested{false};
// Asked before the guard puts its own handler over an inherited SIG_IGN.
std::atomic<bool> HangupLooked{false};
std::atomic<bool> HangupIgnoredAtStart{false};
int WakePipe[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Installed with SA_RESETHAND: raising again meets the default action, so the exit status (or
// the core dump) is the one the signal would have given.
void OnFatalSignal(int sig) {
  RestoreTerminal();
  RemoveLocksAtCrash();
  raise(sig);
}

void Wake() {
  if (WakePipe[1] >= 0) {
    const char c = 'e';
    [[maybe_unused]] const ssize_t r = write(WakePipe[1], &c, 1);
  }
}

void Request(int sig) {
  int none = 0;
  Requested.compare_exchange_strong(none, sig);
  Wake();
}

void OnEndSignal(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  if (sig != SIGHUP || !ReloadCaught) {
    Request(sig);
  } else if (info == nullptr || info->si_code != SI_KERNEL) {
    ReloadRequested = true;
    Wake();
  } else if (!HangupIgnoredAtStart) {
    Request(sig);
  }
  errno = saved;
}

void LookAtHangup() {
  if (HangupLooked.exchange(true)) return;
  struct sigaction inherited {};
  if (sigaction(SIGHUP, nullptr, &inherited) == 0 && !(inherited.sa_flags & SA_SIGINFO) &&
      inherited.sa_handler == SIG_IGN)
    HangupIgnoredAtStart = true;
}

void InstallFatal(int sig) {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigaction(sig, &sa, nullptr);
}

void InstallEnd(int sig) {
  struct sigaction sa {};
  sa.sa_sigaction = OnEndSignal;
  sigfillset(&sa.sa_mask);
  // Interrupted calls resume: the program notices the request through the pipe, not EINTR.
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void GuardProcess() {
  LookAtHangup();
  if (Guarded.exchange(true)) return;
  stack_t stack{};
  stack.ss_sp = AltStack;
  stack.ss_size = sizeof AltStack;
  sigaltstack(&stack, nullptr);
  for (int sig : kCrashSignals) InstallFatal(sig);
  if (!Caught)
    for (int sig : kEndSignals) InstallFatal(sig);
}

void CatchEndSignals() {
  GuardProcess();
  if (WakePipe[0] < 0 && pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    WakePipe[0] = WakePipe[1] = -1;
  Caught = true;
  for (int sig : kEndSignals) InstallEnd(sig);
}

void ReleaseEndSignals() {
  if (!Caught) return;
  Caught = false;
  ReloadCaught = false;
  for (int sig : kEndSignals) InstallFatal(sig);
  Requested = 0;
  ReloadRequested = false;
  // The next catch looks at SIGHUP again, so a test can start as if under nohup.
  HangupLooked = false;
  HangupIgnoredAtStart = false;
  char drain[64];
  while (WakePipe[0] >= 0 && read(WakePipe[0], drain, sizeof drain) > 0) {
  }
}

bool EndSignalsCaught() { return Caught; }

int EndSignal() { return Requested; }

void RequestEnd(int signal) {
  if (Caught)
    Request(signal);
  else
    raise(signal);
}

int EndWakeFd() { return Caught ? WakePipe[0] : -1; }

void CatchReloadSignal() {
  LookAtHangup();
  ReloadCaught = true;
  CatchEndSignals();
}

bool TakeReloadRequest() { return ReloadRequested.exchange(false); }

}  // namespace platform
