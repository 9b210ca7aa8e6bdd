/*
 * Checks the error numbering and the fatal stop. Tests that reach RunError run it in a child,
 * because it ends the process that calls it; the parent then compares the exit code and both
 * output streams.
 */
#include "platform/runtime/run_error.h"

#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/files/testing_support.h"
#include "platform/runtime/terminal_restore.h"

namespace platform {
namespace {

TEST(RunErrorTest, GivesTheTerminalBackThenReportsAndExitsWithTheNumber) {
  const auto r = fixtures::RunInChild([] {
    // The restorer writes to the same stream as the error line, so the expected text proves which
    // came first.
    SetTerminalRestorer([] { std::fputs("restored\n", stderr); });
    std::fputs("earlier output\n", stdout);  // still buffered: RunError must flush it
    RunError(kIoReadError);
  });
  EXPECT_EQ(r.ExitCode, 100);
  EXPECT_EQ(r.Err, "restored\nRuntime error 100\n");
  EXPECT_EQ(r.Out, "earlier output\n");
}

TEST(RunErrorTest, CheckIoPassesSuccessAndStopsOnAFailure) {
  const auto r = fixtures::RunInChild([] {
    CheckIo(kIoOk);
    std::fputs("went on\n", stdout);
    CheckIo(kIoAccessDenied);
    std::fputs("not reached\n", stdout);
  });
  EXPECT_EQ(r.ExitCode, 5);
  EXPECT_EQ(r.Out, "went on\n");
  EXPECT_EQ(r.Err, "Runtime error 5\n");
}

TEST(RunErrorTest, ErrnoValuesMapToTheRunTimeNumbering) {
  // The codes are literals, not the constants of run_error.h, so renumbering a constant used here
  // fails the test.
  const struct {
    int Errno;
    int Code;
  } cases[] = {
      {0, 0},         {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},     {EISDIR, 5},  {EBADF, 6},   {EINVAL, 12}, {ENOSPC, 101}, {EFBIG, 101},
      {EDQUOT, 101},  {EROFS, 150}, {EIO, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(IoErrorFromErrno(c.Errno), c.Code) << "errno " << c.Errno;
}

}  // namespace
}  // namespace platform
