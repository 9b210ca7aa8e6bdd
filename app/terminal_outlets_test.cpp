// The outlets in the running program: kalmir.conf read at start-up, a bad value said in a box
// with the program going on, the outlets started only while the program holds the unit's port,
// and an NCID feed that cannot listen said in a box and kept in the outlets' log file.
#include "app/terminal_outlets.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "app/outlet_log_file.h"
#include "app/testing_app.h"
#include "outlets/testing_loopback.h"
#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;

// The recording ports with a line behind them: the program holds its port.
class TPortsWithLine : public testing::TRecordingPorts {
 public:
  bool HasDevice() const override { return true; }
};

class TerminalOutletsTest : public testing::TAppTest {
 protected:
  void TearDown() override {
    App.reset();
    TAppTest::TearDown();
  }
  // Starts the program; the text of each box the start-up shows is kept, and Enter closes it.
  void StartClosingBoxes() {
    StartSteps.assign(3, [this] {
      Boxes.push_back(Screen->Dump());
      Screen->InjectKey(tv::kbEnter);
    });
    Start();
  }
  // The program still takes keys: Alt-X quits it.
  void ExpectItGoesOn() {
    EXPECT_EQ(RunSteps({[this] { Screen->InjectKey(tv::kbAltX); }}), 1u);
  }

  std::vector<std::string> Boxes;
  TPortsWithLine Line;
};

TEST_F(TerminalOutletsTest, ABadValueIsSaidInABoxAndTheProgramGoesOnWithoutThem) {
  SetPortIO(&Line);
  const uint16_t port = testing::FreePort();
  WriteFileBytes("kalmir.conf", "ncid = 127.0.0.1:" + std::to_string(port) +
                                    "\nline = office\nmqtt_queue = many\n");
  StartClosingBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  const std::string& box = Boxes[0];
  EXPECT_NE(box.find("Ошибка в kalmir.conf:"), std::string::npos) << box;
  EXPECT_NE(box.find(Dir + "/kalmir.conf:3:"), std::string::npos) << box;
  EXPECT_NE(box.find("mqtt_queue:"), std::string::npos) << box;
  EXPECT_NE(box.find("Звонки не передаются другим программам"), std::string::npos) << box;
  const int client = testing::ConnectLoopback(port);
  EXPECT_LT(client, 0) << "the NCID feed of a bad kalmir.conf listens";
  if (client >= 0) close(client);
  ExpectItGoesOn();
}

// A kalmir.conf others may write is not even read: the box names it and the rule, nothing
// listens, the program goes on.
TEST_F(TerminalOutletsTest, AFileOthersMayWriteIsSaidInABoxAndNotUsed) {
  SetPortIO(&Line);
  const uint16_t port = testing::FreePort();
  WriteFileBytes("kalmir.conf", "ncid = 127.0.0.1:" + std::to_string(port) + "\n");
  chmod("kalmir.conf", 0666);
  StartClosingBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  const std::string& box = Boxes[0];
  EXPECT_NE(box.find("Ошибка в kalmir.conf:"), std::string::npos) << box;
  EXPECT_NE(box.find("not used"), std::string::npos) << box;
  EXPECT_NE(box.find("(mode 0666)"), std::string::npos) << box;
  const int client = testing::ConnectLoopback(port);
  EXPECT_LT(client, 0) << "the NCID feed of an untrusted kalmir.conf listens";
  if (client >= 0) close(client);
  ExpectItGoesOn();
}

// Two copies in one folder: the one whose port the other holds leaves the NCID address (and
// the broker's status) to the other.
TEST_F(TerminalOutletsTest, TheyRunOnlyWhileTheProgramHoldsThePort) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "port held" : "no port");
    SetPortIO(held ? static_cast<platform::TPortIO*>(&Line) : &Ports);
    const uint16_t port = testing::FreePort();
    WriteFileBytes("kalmir.conf", "ncid = " + std::to_string(port) + "\n");
    StartClosingBoxes();
    const int client = testing::ConnectLoopback(port);
    EXPECT_EQ(client >= 0, held);
    if (client >= 0) close(client);
    ExpectItGoesOn();
    App.reset();
    EXPECT_LT(testing::ConnectLoopback(port), 0) << "still listening after the program ended";
    Boxes.clear();
  }
}

TEST_F(TerminalOutletsTest, AnNcidAddressInUseIsSaidInABoxAndKeptInTheLog) {
  SetPortIO(&Line);
  const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  socklen_t length = sizeof addr;
  getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &length);
  const std::string address = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  WriteFileBytes("kalmir.conf", "ncid = " + address + "\n");

  StartClosingBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].find("ncid: cannot listen on " + address), std::string::npos) << Boxes[0];
  EXPECT_NE(Boxes[0].find("Клиенты NCID не получат звонков"), std::string::npos) << Boxes[0];
  EXPECT_NE(ReadFileBytes(kOutletLogFileName).find("ncid: cannot listen on " + address),
            std::string::npos);
  ExpectItGoesOn();
  close(taken);
}

using OutletLogFileTest = platform::fixtures::TTempDirTest;

TEST_F(OutletLogFileTest, LinesGetTheirTimeControlsBecomeMarksAndAFullFileMakesRoom) {
  const std::string hook = "on_call: /bin/hook wrote \"a\nb\x1b\"";
  const std::string lost = "mqtt: broker lost";
  auto size = [](const std::string& line) { return 20 + line.size() + 1; };
  const TOutletLogFile log("o.log", size(hook) + size(lost));
  EXPECT_NE(access("o.log", F_OK), 0) << "made before there was a line";

  log.Write(hook);
  log.Write(lost);
  const std::string full = ReadFileBytes("o.log");
  ASSERT_EQ(full.size(), size(hook) + size(lost));
  EXPECT_TRUE(
      std::regex_match(full.substr(0, 20), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )")));
  EXPECT_EQ(full.substr(20, size(hook) - 20), "on_call: /bin/hook wrote \"a?b?\"\n");
  EXPECT_EQ(full.substr(size(hook) + 20), lost + "\n");

  log.Write("mqtt: broker back");
  EXPECT_EQ(ReadFileBytes("o.log").substr(20), "mqtt: broker back\n");
  EXPECT_EQ(ReadFileBytes("o.log.old"), full);
}

// Whoever may write the folder may put anything in the log's place: the lines then go
// nowhere, and never into another file, nor does a FIFO hold the program up.
TEST_F(OutletLogFileTest, ALinkASecondNameOrAFifoInItsPlaceTakesNoLine) {
  struct {
    const char* What;
    int (*Make)();
  } cases[] = {
      {"a link", [] { return symlink("notes.txt", "o.log"); }},
      {"a second name", [] { return link("notes.txt", "o.log"); }},
      {"a FIFO", [] { return mkfifo("o.log", 0600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes("notes.txt", "private");
    ASSERT_EQ(c.Make(), 0);
    TOutletLogFile("o.log").Write("ncid: client dropped");
    EXPECT_EQ(ReadFileBytes("notes.txt"), "private");
    EXPECT_FALSE(FileExists("o.log.old"));
    ASSERT_EQ(unlink("o.log"), 0);
  }
}

}  // namespace
}  // namespace kalmir
