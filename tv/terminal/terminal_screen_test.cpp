#include "tv/terminal/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

namespace tv {
namespace {

// The real terminal is exercised through tmux (tv/terminal/e2e); here only the refusal to start
// without one, which needs no terminal.
TEST(TerminalScreenTest, RefusesToStartWithoutATerminal) {
  const int savedIn = dup(STDIN_FILENO);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(savedIn, 0);
  ASSERT_GE(null, 0);
  dup2(null, STDIN_FILENO);
  close(null);
  EXPECT_THROW({ TTerminalScreen screen; }, std::runtime_error);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  // A refused start leaves nothing behind: the next attempt fails for the same reason, not
  // because a screen is still open.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    try {
      TTerminalScreen screen;
      FAIL() << "started without a terminal";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("terminal"), std::string::npos);
      EXPECT_EQ(std::string(e.what()).find("already"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tv
