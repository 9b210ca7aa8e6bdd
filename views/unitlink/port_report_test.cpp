#include "views/unitlink/port_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "text/cp866.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

using platform::TPortProblem;
using K = platform::TPortProblemKind;

TPortProblem MissingLink() {
  TPortProblem p;
  p.Kind = K::NoDevice;
  p.Device = "/dev/ttyS1";
  p.Link = "./COM2";
  return p;
}

TEST(PortReportTest, TheTextIsTheReasonInCodePage866) {
  TPortProblem busy;
  busy.Kind = K::Busy;
  busy.Device = "/dev/ttyUSB0";
  busy.HolderPid = 4242;
  busy.HolderName = "minicom";
  for (const TPortProblem& p : {MissingLink(), busy}) {
    const std::string text = PortProblemText(1, p);
    EXPECT_EQ(text, text::Cp866FromUtf8(platform::PortProblemMessage(p)));
    EXPECT_FALSE(text.empty());
  }
  EXPECT_NE(text::Utf8FromCp866(PortProblemText(1, busy)).find("minicom (PID 4242)"),
            std::string::npos);
}

TEST(PortReportTest, APortNumberOfNoComPortIsSaidAsSuch) {
  for (int index : {-1, 4, 7, 65535}) {
    const std::string text = text::Utf8FromCp866(PortProblemText(index, {}));
    EXPECT_NE(text.find("порт номер " + std::to_string(index)), std::string::npos) << text;
    EXPECT_NE(text.find("COM1 - COM4"), std::string::npos) << text;
  }
}

TEST(PortReportTest, NothingToTellWithALineOrNothingTried) {
  EXPECT_EQ(PortProblemText(1, {}), "");
  EXPECT_EQ(PortProblemText(3, {}), "");
}

TEST(PortReportTest, TheBoxIsWideAndTallEnoughForTheWholeReason) {
  tv::TMemoryScreen screen(80, 25);
  tv::TProgram program(&screen);
  program.InitProgram();
  std::string shown;
  screen.StarveLimit = 3;
  screen.OnStarved = [&] {
    program.Present();
    shown = screen.Dump();
    screen.InjectKey(tv::kbEnter);
  };
  ReportPortProblem(1, MissingLink());
  ASSERT_FALSE(shown.empty());
  // Every word of the reason is on the screen, none cut at the box's edge.
  std::istringstream words(platform::PortProblemMessage(MissingLink()));
  for (std::string word; words >> word;) EXPECT_NE(shown.find(word), std::string::npos) << word;
  EXPECT_NE(shown.find("OK"), std::string::npos);
}

}  // namespace
}  // namespace kalmir
