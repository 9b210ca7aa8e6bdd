#include "platform/runtime/console.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing_support.h"

namespace platform {
namespace {

// "Не могу открыть" in code page 866.
const std::string kCp866Text = "\x8D\xA5 \xAC\xAE\xA3\xE3 \xAE\xE2\xAA\xE0\xEB\xE2\xEC";

TEST(ConsoleTest, ConsoleTextFollowsTheLocale) {
  const struct {
    const char* Locale;
    std::string Expected;
  } cases[] = {
      {"C.UTF-8", "Не могу открыть\n"},
      // As the screen shows it: the C locale's character set is ASCII.
      {"C", "?? ???? ???????\n"},
      {"xx_YY.UTF-8", "?? ???? ???????\n"},  // not installed: the C library falls back to C
  };
  for (const auto& c : cases) {
    const auto r = fixtures::RunInChild([&] {
      setenv("LC_ALL", c.Locale, 1);
      WriteConsole(kCp866Text + "\n");
    });
    EXPECT_EQ(r.Out, c.Expected) << c.Locale;
  }
}

// Before the screen starts: a locale that cannot show Cyrillic is named, with the variable it
// came from and how to choose a UTF-8 one; a UTF-8 locale says nothing.
TEST(ConsoleTest, ALocaleWithoutCyrillicIsSaidOnceBeforeTheScreen) {
  const struct {
    const char* Var;
    const char* Locale;
    std::vector<std::string> Said;  // pieces of the warning; none for no warning
  } cases[] = {
      {"LC_ALL", "C.UTF-8", {}},
      {"LANG", "C.UTF-8", {}},
      {"LC_ALL", "C", {"\"C\" (from LC_ALL)", "ANSI_X3.4-1968", "export LC_ALL=C.UTF-8"}},
      {"LANG", "POSIX", {"\"POSIX\" (from LANG)", "export LANG=C.UTF-8"}},
      {"LC_CTYPE", "xx_YY.UTF-8", {"\"xx_YY.UTF-8\" (from LC_CTYPE) is not installed"}},
      {nullptr, nullptr, {"no LC_ALL, LC_CTYPE or LANG is set", "export LANG=C.UTF-8"}},
  };
  for (const auto& c : cases) {
    const auto r = fixtures::RunInChild([&] {
      for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(var);
      if (c.Var) setenv(c.Var, c.Locale, 1);
      WarnAboutLocale();
    });
    const std::string what = c.Var ? std::string(c.Var) + "=" + c.Locale : "unset";
    EXPECT_EQ(r.Out, "") << what;
    if (c.Said.empty()) {
      EXPECT_EQ(r.Err, "") << what;
      continue;
    }
    for (const std::string& piece : c.Said)
      EXPECT_NE(r.Err.find(piece), std::string::npos) << what << ": " << r.Err;
    EXPECT_NE(r.Err.find("cannot show Cyrillic"), std::string::npos) << r.Err;
    for (const unsigned char ch : r.Err) EXPECT_LT(ch, 0x80) << "ASCII only: " << r.Err;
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
