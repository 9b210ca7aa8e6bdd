#include "service/service_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kalmir {
namespace {

TEST(ServiceLogTest, OneLinePerEventInEachStyle) {
  using TStyle = TServiceLog::TStyle;
  EXPECT_EQ(TServiceLog::Format("new call 1234567", 6, TStyle::Plain), "new call 1234567\n");
  EXPECT_EQ(TServiceLog::Format("port gone", 3, TStyle::Journal), "<3>port gone\n");
  // A comment holding a line end or an escape sequence cannot make a second line or colour.
  EXPECT_EQ(TServiceLog::Format("new call 1 a\nb\x1b[31m", 6, TStyle::Plain),
            "new call 1 a?b?[31m\n");
  const std::string onTerminal = TServiceLog::Format("port gone", 3, TStyle::Terminal);
  EXPECT_NE(onTerminal.find("\x1b[31mport gone\x1b[0m\n"), std::string::npos) << onTerminal;
  const std::string plain = TServiceLog::Format("port gone", 3, TStyle::TerminalPlain);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
  EXPECT_TRUE(plain.ends_with(" port gone\n")) << plain;
}

// On a terminal the colour goes with NO_COLOR set (to anything but nothing) or TERM=dumb.
TEST(ServiceLogTest, NoColourWhereTheUserSaysSo) {
  struct TCase {
    const char* NoColour;
    const char* Term;
    bool Coloured;
  } cases[] = {{nullptr, "xterm", true},
               {"", "xterm", true},
               {"1", "xterm", false},
               {nullptr, "dumb", false}};
  const char* oldTerm = std::getenv("TERM");
  const std::string savedTerm = oldTerm ? oldTerm : "";
  for (const TCase& c : cases) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    c.NoColour ? setenv("NO_COLOR", c.NoColour, 1) : unsetenv("NO_COLOR");
    setenv("TERM", c.Term, 1);
    TServiceLog(false, slave).Fault("port gone");
    char buf[256];
    const ssize_t n = read(master, buf, sizeof buf);
    ASSERT_GT(n, 0);
    const std::string written(buf, static_cast<size_t>(n));
    EXPECT_EQ(written.find('\x1b') != std::string::npos, c.Coloured)
        << (c.NoColour ? c.NoColour : "(unset)") << " " << c.Term << ": " << written;
    close(slave);
    close(master);
  }
  unsetenv("NO_COLOR");
  oldTerm ? setenv("TERM", savedTerm.c_str(), 1) : unsetenv("TERM");
}

}  // namespace
}  // namespace kalmir
