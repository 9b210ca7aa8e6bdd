#include "views/calllog/call_log_open_failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "models/calllog/call_log_file.h"
#include "platform/files/testing_support.h"
#include "tv/core/event.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::RunInChild;

using TCallLogOpenFailureTest = platform::fixtures::TTempDirTest;

TEST_F(TCallLogOpenFailureTest, LogThatCannotBeOpenedIsReportedInABoxAndEndsWithExitCode1) {
  const auto r = RunInChild([] {
    tv::TMemoryScreen screen(80, 25);
    tv::TProgram app(&screen);
    app.InitProgram();
    screen.StarveLimit = 3;
    // When the box waits for the user: show what is on the screen, then press Enter.
    screen.OnStarved = [&screen] {
      std::fputs(screen.Dump().c_str(), stdout);
      screen.InjectKey(tv::kbEnter);
    };
    if (!OpenCallLog()) FailOpenCallLog();
  });
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("KALMIR.OPS !!!"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Не могу открыть файл"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("kalmir setup --repair ."), std::string::npos) << r.Out;
  EXPECT_FALSE(FileExists("KALMIR.OPS"));
}

}  // namespace
}  // namespace kalmir
