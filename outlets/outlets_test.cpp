#include "outlets/outlets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace kalmir
