#include "exchange/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kalmir {
namespace {

// What a pass of total items draws on a console whose Err is a terminal or not.
std::string Drawn(bool terminal, std::int64_t total) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* err = open_memstream(&buf, &size);
  TExchangeConsole console;
  console.Err = err;
  console.ErrIsTerminal = terminal;
  {
    TProgressBar bar(console, "export calls", total);
    for (std::int64_t done = 0; done <= total; done += total / 4) bar.Update(done);
  }
  std::fclose(err);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

TEST(ProgressBarTest, OnATerminalALongPassIsDrawnInOneLineThenTakenAway) {
  const std::string text = Drawn(true, 200000);
  EXPECT_EQ(text.rfind("\rexport calls [", 0), 0u) << text;
  EXPECT_NE(text.find("]   0%  0 of 200000"), std::string::npos) << text;
  EXPECT_NE(text.find("] 100%  200000 of 200000"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

TEST(ProgressBarTest, NothingWhenNotATerminalOrNotLong) {
  EXPECT_EQ(Drawn(false, 200000), "");
  EXPECT_EQ(Drawn(true, kProgressFrom), "");
}

}  // namespace
}  // namespace kalmir
