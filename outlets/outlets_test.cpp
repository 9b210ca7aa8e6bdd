#include "outlets/outlets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "outlets/testing_outlets.h"
#include "platform/testing_support.h"

namespace kalmir {
namespace {

using platform::fixtures::ReadFileBytes;
using testing::PumpUntil;

class OutletsTest : public platform::fixtures::TTempDirTest {};

// One call handed over once reaches an NCID client, an MQTT subscriber and the hook.
TEST_F(OutletsTest, ANewCallReachesEveryConfiguredOutlet) {
  testing::TBroker broker;
  ASSERT_TRUE(broker.Start());
  const std::string hook = Dir + "/hook";
  std::ofstream(hook) << "#!/bin/sh\ncat > '" << Dir << "/stdin'\nprintf '%s' \"$KALMIR_LINE\" > '"
                      << Dir << "/line'\n";
  chmod(hook.c_str(), 0755);

  TOutletConfig config;
  config.Ncid = TListenAddress{"127.0.0.1", 0};
  config.Mqtt = TBrokerUrl{false, "127.0.0.1", broker.Port()};
  config.OnCall = hook;
  config.Line = "HOME";
  platform::TEventLoop loop;
  std::vector<std::string> logged;
  TOutlets outlets(loop, config, "1.2", nullptr,
                   [&](std::string_view line) { logged.emplace_back(line); });
  ASSERT_FALSE(outlets.Start());
  testing::TSubscriber sub(broker.Port(), {"kalmir/call"});
  const int client = testing::ConnectLoopback(outlets.Ncid()->Port());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return outlets.Mqtt()->Connected() && outlets.Ncid()->ClientCount() == 1; }));

  TOutletCall call;
  call.NcidLine = "CID: *DATE*12242024*TIME*1031*LINE*HOME*NMBR*1234567*MESG*NONE*NAME*NO NAME*";
  call.Json = "{\"number\":\"1234567\",\"name\":null}";
  call.Number = "1234567";
  outlets.NewCall(call);
  std::string got;
  ASSERT_TRUE(PumpUntil(loop, [&] {
    char buffer[4096];
    const ssize_t n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    sub.Loop(5);
    return got.find(call.NcidLine + "\r\n") != std::string::npos && !sub.Got.empty() &&
           outlets.Hook()->Running() == 0 && !ReadFileBytes(Dir + "/line").empty();
  }));
  EXPECT_EQ(sub.Got[0].Payload, call.Json);
  EXPECT_EQ(ReadFileBytes(Dir + "/stdin"), call.Json);
  EXPECT_EQ(ReadFileBytes(Dir + "/line"), "HOME");
  close(client);

  bool stopped = false;
  outlets.Stop([&] { stopped = true; });
  EXPECT_TRUE(PumpUntil(loop, [&] { return stopped; }));
}

// A late call is no news for the NCID feed: no CID: line for the clients connected, but the
// next client to connect reads the log afresh and finds it there; the hook gets KALMIR_LATE=1.
TEST_F(OutletsTest, ALateCallIsInTheNextStartUpLogNotALiveLine) {
  const std::string hook = Dir + "/hook";
  std::ofstream(hook) << "#!/bin/sh\nprintf '%s' \"$KALMIR_LATE\" >> '" << Dir << "/late'\n";
  chmod(hook.c_str(), 0755);
  TOutletConfig config;
  config.Ncid = TListenAddress{"127.0.0.1", 0};
  config.OnCall = hook;
  platform::TEventLoop loop;
  std::vector<std::string> log = {"CIDLOG: old"};
  TOutlets outlets(
      loop, config, "1.2", [&](std::size_t) { return log; }, [](std::string_view) {});
  ASSERT_FALSE(outlets.Start());
  auto read = [&](int fd, std::string& got, std::string_view until) {
    return PumpUntil(loop, [&] {
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      return got.find(until) != std::string::npos;
    });
  };
  const int first = testing::ConnectLoopback(outlets.Ncid()->Port());
  std::string firstGot;
  ASSERT_TRUE(read(first, firstGot, "300 End of connection startup\r\n"));

  TOutletCall late;
  late.NcidLine = "CID: late";
  late.Number = "1111111";
  late.Late = true;
  log.push_back("CIDLOG: late");
  outlets.NewCall(late);
  TOutletCall live = late;
  live.NcidLine = "CID: live";
  live.Late = false;
  outlets.NewCall(live);
  ASSERT_TRUE(read(first, firstGot, "CID: live\r\n"));
  EXPECT_EQ(firstGot.find("late"), std::string::npos) << firstGot;

  const int second = testing::ConnectLoopback(outlets.Ncid()->Port());
  std::string secondGot;
  ASSERT_TRUE(read(second, secondGot, "300 End of connection startup\r\n"));
  EXPECT_NE(secondGot.find("CIDLOG: old\r\nCIDLOG: late\r\n250 End of call log"), std::string::npos)
      << secondGot;
  ASSERT_TRUE(PumpUntil(loop, [&] { return ReadFileBytes(Dir + "/late").size() == 2; }));
  std::string flags = ReadFileBytes(Dir + "/late");
  std::sort(flags.begin(), flags.end());  // the two hooks run side by side
  EXPECT_EQ(flags, "01");
  close(first);
  close(second);
}

}  // namespace
}  // namespace kalmir
