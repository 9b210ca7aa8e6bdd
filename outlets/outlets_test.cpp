#include "outlets/outlets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "outlets/testing_outlets.h"
#include "platform/files/testing_support.h"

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
  ASSERT_TRUE(outlets.Start());
  testing::TSubscriber sub(broker.Port(), {"kalmir/line/HOME/call"});
  const int client = testing::ConnectLoopback(outlets.Ncid()->Port());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return outlets.Mqtt()->Connected() && outlets.Ncid()->ClientCount() == 1; }));

  TOutletCall call;
  call.Number = "1234567";
  call.Category = "1";
  call.Date = "24.12";
  call.Time = "10:31";
  call.Today = {2024, 12, 25};
  const std::string ncidLine =
      "CID: *DATE*12242024*TIME*1031*LINE*HOME*NMBR*1234567*MESG*NONE*NAME*NO NAME*";
  const std::string json =
      "{\"number\":\"1234567\",\"category\":\"1\",\"date\":\"24.12\",\"time\":\"10:31\","
      "\"datetime\":\"2024-12-24T10:31\",\"name\":null,\"line\":\"HOME\",\"late\":false}";
  outlets.NewCall(call);
  std::string got;
  ASSERT_TRUE(PumpUntil(loop, [&] {
    char buffer[4096];
    const ssize_t n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    sub.Loop(5);
    return got.find(ncidLine + "\r\n") != std::string::npos && !sub.Got.empty() &&
           outlets.Hook()->Running() == 0 && !ReadFileBytes(Dir + "/line").empty();
  }));
  // MQTT's has the moment with the zone's offset besides.
  const std::string& payload = sub.Got[0].Payload;
  EXPECT_EQ(payload.substr(0, json.size() - 1) + "}", json);
  EXPECT_EQ(payload.substr(json.size() - 1, 33), ",\"timestamp\":\"2024-12-24T10:31:00") << payload;
  EXPECT_EQ(ReadFileBytes(Dir + "/stdin"), json);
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
  ASSERT_TRUE(outlets.Start());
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
  late.Number = "1111111";
  late.Late = true;
  log.push_back("CIDLOG: late");
  outlets.NewCall(late);
  TOutletCall live = late;
  live.Number = "2222222";
  live.Late = false;
  outlets.NewCall(live);
  ASSERT_TRUE(read(first, firstGot, "*NMBR*2222222*MESG*NONE*NAME*NO NAME*\r\n"));
  EXPECT_EQ(firstGot.find("1111111"), std::string::npos) << firstGot;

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

// Reads what the server sent to fd into got until it holds until.
bool ReadUntil(platform::TEventLoop& loop, int fd, std::string& got, std::string_view until) {
  return PumpUntil(loop, [&] {
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got.find(until) != std::string::npos;
  });
}

// kalmir.conf read again with another line label: the feed and its client stay and speak with
// the new label; MQTT reconnects and the old line's discovery entry and last call leave the
// broker; the hook gets the new label.
TEST_F(OutletsTest, ANewLineKeepsTheFeedsClientsAndLeavesNothingOfTheOldLineAtTheBroker) {
  testing::TBroker broker;
  ASSERT_TRUE(broker.Start());
  const std::string hook = Dir + "/hook";
  std::ofstream(hook) << "#!/bin/sh\nprintf '%s' \"$KALMIR_LINE\" > '" << Dir << "/line'\n";
  chmod(hook.c_str(), 0755);
  TOutletConfig config;
  config.Ncid = TListenAddress{"127.0.0.1", 0};
  config.Mqtt = TBrokerUrl{false, "127.0.0.1", broker.Port()};
  config.OnCall = hook;
  config.Line = "HOME";
  platform::TEventLoop loop;
  TOutlets outlets(loop, config, "1.2", nullptr, [](std::string_view) {});
  ASSERT_TRUE(outlets.Start());
  const int client = testing::ConnectLoopback(outlets.Ncid()->Port());
  std::string got;
  ASSERT_TRUE(ReadUntil(loop, client, got, "300 End of connection startup\r\n"));
  TOutletCall call;
  call.Number = "1111111";
  outlets.NewCall(call);
  ASSERT_TRUE(PumpUntil(loop, [&] { return outlets.Mqtt()->Queued() == 0; }));

  const TNcidServer* feed = outlets.Ncid();
  const TMqttPublisher* publisher = outlets.Mqtt();
  TOutletConfig work = config;
  work.Line = "WORK";
  ASSERT_TRUE(outlets.Apply(work));
  EXPECT_EQ(outlets.Ncid(), feed);
  EXPECT_EQ(outlets.Ncid()->ClientCount(), 1u);
  EXPECT_NE(outlets.Mqtt(), publisher);
  const std::string message = "MSG: hello\r\n";
  ASSERT_EQ(send(client, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
  ASSERT_TRUE(ReadUntil(loop, client, got, "*NAME*NONAME*NMBR*NONMBR*LINE*WORK*MTYPE*NOTYPE*\r\n"))
      << got;
  close(client);

  call.Number = "2222222";
  outlets.NewCall(call);
  ASSERT_TRUE(PumpUntil(loop, [&] {
    return outlets.Mqtt()->Connected() && outlets.Mqtt()->Queued() == 0 &&
           ReadFileBytes(Dir + "/line") == "WORK";
  }));
  testing::TSubscriber later(broker.Port(), {"kalmir/#", "homeassistant/#"});
  ASSERT_TRUE(PumpUntil(loop, [&] {
    later.Loop(5);
    return later.Got.size() >= 5;
  }));
  for (int i = 0; i < 20; ++i) later.Loop(10);  // the broker sends what it holds in one go
  std::vector<std::string> held;
  for (const auto& m : later.Got)
    held.push_back(m.Topic + " " + m.Payload.substr(0, m.Payload.find(',')));
  std::sort(held.begin(), held.end());
  EXPECT_EQ(
      held,
      (std::vector<std::string>{
          "homeassistant/event/kalmir_WORK/call/config {\"unique_id\":\"kalmir_WORK_call\"",
          "homeassistant/sensor/kalmir_WORK/last_call_time/config "
          "{\"unique_id\":\"kalmir_WORK_last_call_time\"",
          "homeassistant/sensor/kalmir_WORK/last_caller/config "
          "{\"unique_id\":\"kalmir_WORK_last_caller\"",
          "kalmir/line/WORK/last_call {\"number\":\"2222222\"", "kalmir/line/WORK/status online"}));
  bool stopped = false;
  outlets.Stop([&] { stopped = true; });
  EXPECT_TRUE(PumpUntil(loop, [&] { return stopped; }));
}

// Each outlet restarts only for its own settings: the broker connection stays while the feed
// moves, and the hook program changes for the next call.
TEST_F(OutletsTest, AnOutletRestartsOnlyForItsOwnSettings) {
  testing::TBroker broker;
  ASSERT_TRUE(broker.Start());
  std::string hooks[2];
  for (int i = 0; i < 2; ++i) {
    hooks[i] = Dir + "/hook" + std::to_string(i);
    std::ofstream(hooks[i]) << "#!/bin/sh\nprintf '" << i << "' >> '" << Dir << "/ran'\n";
    chmod(hooks[i].c_str(), 0755);
  }
  TOutletConfig config;
  config.Ncid = TListenAddress{"127.0.0.1", testing::FreePort()};
  config.Mqtt = TBrokerUrl{false, "127.0.0.1", broker.Port()};
  platform::TEventLoop loop;
  std::vector<std::string> logged;
  TOutlets outlets(loop, config, "1.2", nullptr,
                   [&](std::string_view line) { logged.emplace_back(line); });
  ASSERT_TRUE(outlets.Start());
  const int client = testing::ConnectLoopback(config.Ncid->Port);
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return outlets.Mqtt()->Connected() && outlets.Ncid()->ClientCount() == 1; }));
  const TNcidServer* feed = outlets.Ncid();
  const TMqttPublisher* publisher = outlets.Mqtt();

  TOutletConfig next = config;
  next.NcidLog = 3;
  next.MqttQueue = 5;
  next.OnCall = hooks[0];
  ASSERT_TRUE(outlets.Apply(next));
  EXPECT_EQ(outlets.Ncid(), feed);
  EXPECT_EQ(outlets.Ncid()->ClientCount(), 1u);
  EXPECT_EQ(outlets.Mqtt(), publisher);
  EXPECT_TRUE(outlets.Mqtt()->Connected());
  outlets.NewCall(TOutletCall{});
  ASSERT_TRUE(PumpUntil(loop, [&] { return ReadFileBytes(Dir + "/ran") == "0"; }));

  next.Ncid->Port = testing::FreePort();
  next.OnCall = hooks[1];
  ASSERT_TRUE(outlets.Apply(next));
  EXPECT_EQ(outlets.Mqtt(), publisher);
  char byte;
  ASSERT_TRUE(PumpUntil(loop, [&] { return recv(client, &byte, 1, MSG_DONTWAIT) == 0; }))
      << "the client of the old address was not let go";
  close(client);
  const int moved = testing::ConnectLoopback(next.Ncid->Port);
  EXPECT_GE(moved, 0);
  ASSERT_TRUE(PumpUntil(loop, [&] { return outlets.Ncid()->ClientCount() == 1; }));
  close(moved);
  outlets.NewCall(TOutletCall{});
  ASSERT_TRUE(PumpUntil(loop, [&] { return ReadFileBytes(Dir + "/ran") == "01"; }));

  next.Ncid.reset();
  next.OnCall.clear();
  ASSERT_TRUE(outlets.Apply(next));
  EXPECT_EQ(outlets.Ncid(), nullptr);
  EXPECT_EQ(outlets.Hook(), nullptr);
  EXPECT_EQ(outlets.Mqtt(), publisher);
  EXPECT_EQ(
      std::count_if(logged.begin(), logged.end(),
                    [](const std::string& line) { return line.starts_with("mqtt: connected"); }),
      1);
}

}  // namespace
}  // namespace kalmir
