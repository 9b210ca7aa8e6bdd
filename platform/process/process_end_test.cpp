#include "platform/process/process_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/files/testing_support.h"
#include "platform/runtime/terminal_restore.h"
#include "platform/serial/device_lock.h"

namespace platform {
namespace {

using fixtures::FileExists;
using fixtures::RunInChild;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

class ProcessEndTest : public fixtures::TTempDirTest {
 protected:
  void TearDown() override {
    ReleaseEndSignals();
    TTempDirTest::TearDown();
  }
};

TEST_F(ProcessEndTest, CaughtEndSignalsOnlyAskAndWakeTheWait) {
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    CatchEndSignals();
    ASSERT_TRUE(EndSignalsCaught());
    ASSERT_GE(EndWakeFd(), 0);
    EXPECT_EQ(EndSignal(), 0);
    EXPECT_FALSE(Readable(EndWakeFd()));
    raise(sig);
    EXPECT_EQ(EndSignal(), sig);
    EXPECT_TRUE(Readable(EndWakeFd()));
    EXPECT_EQ(EndExitCode(EndSignal()), 128 + sig);
    ReleaseEndSignals();
    EXPECT_EQ(EndSignal(), 0);
    EXPECT_EQ(EndWakeFd(), -1);
  }
}

TEST_F(ProcessEndTest, TheFirstRequestIsTheOneThatCounts) {
  CatchEndSignals();
  RequestEnd(SIGHUP);  // the terminal went away
  raise(SIGTERM);
  EXPECT_EQ(EndSignal(), SIGHUP);
}

// SIGHUP as the kernel sends it for a controlling terminal that hung up. A process may give
// itself a signal with any si_code, so this one is told apart from kill's as the real one is.
void KernelHangup() {
  siginfo_t info{};
  info.si_signo = SIGHUP;
  info.si_code = SI_KERNEL;
  syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGHUP, &info);
}

// What each SIGHUP does once the reload is caught, with SIGHUP handled or ignored at start: a
// child each, since whether it was ignored is looked at once in a process. The child writes
// "reload" and "end N" as it sees them.
TEST_F(ProcessEndTest, ASentHangupReloadsAndTheKernelsEndsUnlessIgnoredAtStart) {
  const struct {
    bool IgnoredAtStart;
    void (*Hangup)();
    const char* Seen;
  } kCases[] = {
      {false, [] { raise(SIGHUP); }, "reload;end 0;"},
      {false, [] { kill(getpid(), SIGHUP); }, "reload;end 0;"},
      {false, KernelHangup, "end 1;"},
      {true, [] { raise(SIGHUP); }, "reload;end 0;"},
      {true, KernelHangup, "end 0;"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Seen);
    const auto child = RunInChild([&] {
      if (c.IgnoredAtStart) signal(SIGHUP, SIG_IGN);
      CatchReloadSignal();
      // The pipe may be the parent's, which earlier children woke.
      char drain[64];
      while (read(EndWakeFd(), drain, sizeof drain) > 0) {
      }
      c.Hangup();
      std::string seen;
      if (TakeReloadRequest()) seen += "reload;";
      if (TakeReloadRequest()) seen += "twice;";
      seen += EndSignal() == SIGHUP ? "end 1;" : EndSignal() == 0 ? "end 0;" : "end ?;";
      if (Readable(EndWakeFd()) != (seen != "end 0;")) seen += "wake?;";
      raise(SIGTERM);
      if (EndSignal() == 0) seen += "no end;";
      [[maybe_unused]] const ssize_t r = write(STDOUT_FILENO, seen.data(), seen.size());
    });
    EXPECT_EQ(child.ExitCode, 0) << child.Signal;
    EXPECT_EQ(child.Out, c.Seen);
  }
}

TEST_F(ProcessEndTest, TheTerminalGoingAwayEndsEvenWithTheReloadCaught) {
  CatchReloadSignal();
  RequestEnd(SIGHUP);
  EXPECT_FALSE(TakeReloadRequest());
  EXPECT_EQ(EndSignal(), SIGHUP);
}

// A child that holds a lock file and a terminal restorer that leaves a mark, then meets what
// `end` does to it.
fixtures::TChildResult GuardedChild(const std::string& lockFolder, void (*end)()) {
  return RunInChild([&] {
    static TDeviceLock lock(lockFolder);
    if (lock.Take("/dev/kalmir-test-line")) _exit(3);
    SetTerminalRestorer(
        [] { [[maybe_unused]] const ssize_t r = write(STDOUT_FILENO, "restored", 8); });
    GuardProcess();
    end();
    _exit(4);
  });
}

volatile int Depth = 0;
// Endless unless Depth runs over, which it does not before the stack does.
int Overflow(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  if (Depth >= 0) Depth = n;
  return n < 0 ? 0 : Overflow(n + 1) + frame[0];
}

TEST_F(ProcessEndTest, AStackOverflowStillGivesTheTerminalBackAndRemovesTheLock) {
  const std::string lockFile = Dir + "/LCK..kalmir-test-line";
  const auto child = GuardedChild(Dir, [] { Overflow(1); });
  EXPECT_EQ(child.Signal, SIGSEGV) << child.ExitCode << " " << child.Err;
  EXPECT_EQ(child.Out, "restored");
  EXPECT_FALSE(FileExists(lockFile));
}

TEST_F(ProcessEndTest, UncaughtEndSignalsAndCrashesEndByTheSignalInOrder) {
  const std::string lockFile = Dir + "/LCK..kalmir-test-line";
  const struct {
    int Signal;
    void (*End)();
  } kCases[] = {
      {SIGTERM, [] { raise(SIGTERM); }},
      {SIGHUP, [] { RequestEnd(SIGHUP); }},  // not caught: the signal itself
      {SIGABRT, [] { abort(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Signal);
    const auto child = GuardedChild(Dir, c.End);
    EXPECT_EQ(child.Signal, c.Signal) << child.ExitCode;
    EXPECT_EQ(child.Out, "restored");
    EXPECT_FALSE(FileExists(lockFile));
  }
}

}  // namespace
}  // namespace platform
