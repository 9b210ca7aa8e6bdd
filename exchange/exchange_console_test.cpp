#include "exchange/exchange_console.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kalmir {
namespace {

TEST(ExchangeConsoleTest, TextReachesTheTerminalInItsCharacterSet) {
  TExchangeConsole console;
  console.Charset = "utf8";
  EXPECT_TRUE(console.Utf8());
  EXPECT_EQ(ForTerminal(console, "Мама █"), "Мама █");
  console.Charset = "KOI8-R";
  EXPECT_FALSE(console.Utf8());
  EXPECT_EQ(ForTerminal(console, "Мама"), "\xED\xC1\xCD\xC1");
}

TEST(ExchangeConsoleTest, AFailureIsOneLineNamedForTheProgram) {
  char* buf = nullptr;
  std::size_t size = 0;
  TExchangeConsole console;
  console.Err = open_memstream(&buf, &size);
  EXPECT_EQ(Fail(console, 65, "in.csv: not a text file"), 65);
  std::fclose(console.Err);
  EXPECT_EQ(std::string(buf, size), "kalmir: in.csv: not a text file\n");
  std::free(buf);
}

}  // namespace
}  // namespace kalmir
