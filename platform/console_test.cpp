#include "platform/console.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/testing_support.h"

namespace platform {
namespace {

// "Не могу открыть" in code page 866.
const std::string kCp866Text = "\x8D\xA5 \xAC\xAE\xA3\xE3 \xAE\xE2\xAA\xE0\xEB\xE2\xEC";

TEST(ConsoleTest, Cp866TextInTheTerminalsCharset) {
  const struct {
    const char* Charset;
    std::string Expected;
  } cases[] = {
      {"UTF-8", "Не могу открыть"},
      {"utf8", "Не могу открыть"},
      {"CP866", kCp866Text},
      {"KOI8-R", "\xEE\xC5 \xCD\xCF\xC7\xD5 \xCF\xD4\xCB\xD2\xD9\xD4\xD8"},
      {"ISO-8859-1", "?? ???? ???????"},
      {"no-such-charset", "?? ???? ???????"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp866ToCharset(kCp866Text, c.Charset), c.Expected) << c.Charset;
}

TEST(ConsoleTest, LineEndsAndPseudographicsPassThrough) {
  EXPECT_EQ(Cp866ToCharset("a\n\xC9\xCD\xBB\xB0\xFC", "UTF-8"), "a\n╔═╗░№");
}

TEST(ConsoleTest, ConsoleTextFollowsTheLocale) {
  const struct {
    const char* Locale;
    std::string Expected;
  } cases[] = {
      {"C.UTF-8", "Не могу открыть\n"},
      {"C", "Не могу открыть\n"},  // an unconfigured locale is taken for a UTF-8 terminal
  };
  for (const auto& c : cases) {
    const auto r = fixtures::RunInChild([&] {
      setenv("LC_ALL", c.Locale, 1);
      WriteConsole(kCp866Text + "\n");
    });
    EXPECT_EQ(r.Out, c.Expected) << c.Locale;
  }
}

TEST(ConsoleTest, ErrorTextGoesToStandardError) {
  const auto r = fixtures::RunInChild([] {
    setenv("LC_ALL", "C.UTF-8", 1);
    WriteConsoleError(kCp866Text);
  });
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "Не могу открыть");
}

}  // namespace
}  // namespace platform
