/*
 * Calls RunShell in child processes, mostly with small scripts as the user's shell, and checks the
 * exit code each child passes on. The child stands in for the program, so signals and environment
 * changes do not reach the test process.
 */
#include "platform/process/shell.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/files/testing_support.h"

namespace platform {
namespace {

class TShellTest : public fixtures::TTempDirTest {
 protected:
  // SHELL is set only inside a child, so the test process's environment stays as it was.
  fixtures::TChildResult RunWithShell(const std::string& script) {
    fixtures::WriteFileBytes("shell.sh", "#!/bin/sh\n" + script);
    chmod("shell.sh", 0755);
    const std::string path = Dir + "/shell.sh";
    return fixtures::RunInChild([&] {
      setenv("SHELL", path.c_str(), 1);
      // An exit status keeps only 8 bits, so a result of -1 would arrive as 255.
      _exit(RunShell() & 0xFF);
    });
  }
};

TEST_F(TShellTest, RunsTheUsersShellInTheCurrentFolderAndReturnsItsExitCode) {
  const auto r = RunWithShell("pwd > where.txt\nexit 7\n");
  EXPECT_EQ(r.ExitCode, 7);
  EXPECT_EQ(fixtures::ReadFileBytes("where.txt"), Dir + "\n");
}

TEST_F(TShellTest, ShellEndedBySignalReports128PlusTheSignal) {
  EXPECT_EQ(RunWithShell("kill -TERM $$\n").ExitCode, 128 + 15);
}

TEST_F(TShellTest, ShellThatCannotRunReports127) {
  const auto r = fixtures::RunInChild([] {
    setenv("SHELL", "/nonexistent/shell", 1);
    _exit(RunShell());
  });
  EXPECT_EQ(r.ExitCode, 127);
}

TEST_F(TShellTest, WithoutShellSetTheSystemShellRuns) {
  // The child's standard input is /dev/null, so /bin/sh ends at once.
  const auto r = fixtures::RunInChild([] {
    unsetenv("SHELL");
    _exit(RunShell());
  });
  EXPECT_EQ(r.ExitCode, 0);
}

TEST_F(TShellTest, KeyboardInterruptDuringTheShellDoesNotEndTheProgram) {
  // $PPID is the child waiting in RunShell, which ignores the interrupt until the shell ends; the
  // script then goes on to its own exit code.
  const auto r = RunWithShell("kill -INT $PPID\nexit 3\n");
  EXPECT_EQ(r.Signal, 0);
  EXPECT_EQ(r.ExitCode, 3);
}

}  // namespace
}  // namespace platform
