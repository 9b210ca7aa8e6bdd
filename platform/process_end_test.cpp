#include "platform/process_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/device_lock.h"
#include "platform/terminal_restore.h"
#include "platform/testing_support.h"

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
