#include "outlets/ncid_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "formats/ncid_line.h"
#include "outlets/testing_outlets.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;
using testing::PumpUntil;

constexpr const char* kCall =
    "CID: *DATE*12242024*TIME*1031*LINE*HOME*NMBR*1234567*MESG*NONE*NAME*Иванов*";

std::vector<std::string> LogLines(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "CIDLOG: *DATE*0101%04zu*TIME*%02zu%02zu*LINE*HOME*NMBR*%07zu*MESG*NONE*NAME*NO "
                  "NAME*",
                  2000 + i % 25, i % 24, i % 60, i);
    lines.push_back(line);
  }
  return lines;
}

// A client in the test's own loop: what arrives is collected, nothing is ever waited for.
struct TClient {
  platform::TEventLoop& Loop;
  int Fd = -1;
  platform::TEventLoop::THandle Watch = 0;
  std::string Got;
  bool Closed = false;

  TClient(platform::TEventLoop& loop, uint16_t port) : Loop(loop) {
    Fd = testing::ConnectLoopback(port);
    EXPECT_GE(Fd, 0);
    Watch = Loop.Watch(Fd, POLLIN, [this](short) {
      char buffer[65536];
      const ssize_t n = recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        Got.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        Closed = true;
        Loop.Unwatch(Watch);
        Watch = 0;
      }
    });
  }
  ~TClient() {
    if (Watch) Loop.Unwatch(Watch);
    if (Fd >= 0) close(Fd);
  }
  void Send(std::string_view text) const {
    ASSERT_EQ(send(Fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  bool Has(std::string_view text) const { return Got.find(text) != std::string::npos; }
};

class NcidServerTest : public ::testing::Test {
 protected:
  void StartServer(std::size_t logLines, std::size_t available = 3) {
    Options.Address = {"127.0.0.1", 0};
    Options.Version = "1.2";
    Options.Line = "HOME";
    Options.CallLogLines = logLines;
    Available = LogLines(available);
    Server = std::make_unique<TNcidServer>(
        Loop, Options,
        [this](std::size_t n) {
          ++LogRequests;
          const std::size_t from = Available.size() > n ? Available.size() - n : 0;
          return std::vector<std::string>(Available.begin() + static_cast<long>(from),
                                          Available.end());
        },
        [this](std::string_view line) { Logged.emplace_back(line); });
    Server->SetLogEachClient(EachClient);
    const auto started = Server->Start();
    ASSERT_TRUE(started) << started.Error().Message;
    ASSERT_NE(Server->Port(), 0);
  }
  bool LoggedSomething(std::string_view part) const {
    for (const auto& line : Logged) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  platform::TEventLoop Loop;
  TNcidServerOptions Options;
  bool EachClient = true;  // a line per client, as with --verbose
  std::vector<std::string> Available;
  int LogRequests = 0;
  std::vector<std::string> Logged;
  std::unique_ptr<TNcidServer> Server;
};

TEST_F(NcidServerTest, APythonClientSeesTheWholeStartUpAndTheNewCall) {
  StartServer(2, 3);  // the last two of three calls
  std::string expected = "200 Server: kalmir 1.2\r\n210 API 1.0 Feature Set 1\r\n";
  expected += Available[1] + "\r\n" + Available[2] + "\r\n";
  expected += "250 End of call log\r\n300 End of connection startup\r\n";
  char startup[] = "/tmp/kalmir-ncid-startup-XXXXXX";
  const int fd = mkstemp(startup);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, expected.data(), expected.size()), static_cast<ssize_t>(expected.size()));
  close(fd);

  // The owner answers the client's message with a call, so the client knows when to expect it.
  Server->OnClientMessage = [this](std::string_view) { Server->Broadcast(kCall); };
  const pid_t client = testing::Spawn(
      {KALMIR_PYTHON, KALMIR_NCID_CLIENT, std::to_string(Server->Port()), startup, kCall});
  ASSERT_GT(client, 0);
  int status = -1;
  const bool ended = PumpUntil(Loop, [&] { return (status = testing::EndedWith(client)) != -1; });
  if (!ended) testing::KillAndReap(client);
  unlink(startup);
  ASSERT_TRUE(ended) << "the Python client did not finish";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the client's message above";
  EXPECT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 0; }));
  EXPECT_TRUE(LoggedSomething("disconnected"));
}

// What a client that parses dates strictly (Python's strptime with "%m%d%Y") makes of the
// dates a unit sends, in the start-up log and live: a date that is no calendar day goes out
// with today's year, which such a client still refuses, and one such line in the start-up
// log loses it the whole list.
TEST_F(NcidServerTest, AStrictClientRefusesOnlyTheDatesThatAreNoCalendarDay) {
  const TLocalDate today = LocalDateOf(std::time(nullptr));
  const std::string year = std::to_string(today.Year);
  struct TCase {
    const char* Stored;
    std::string Date;  // empty: a calendar day, whatever its inferred year
    bool Ok;
  } cases[] = {
      {"05. 3", "", true},
      {"29. 2", "", true},
      {"31. 2", "0231" + year, false},
      {"00. 0", "0000" + year, false},
      {"31. 4", "0431" + year, false},
      {"15.13", "1315" + year, false},
  };
  std::vector<std::string> log;
  for (const auto& c : cases) {
    std::string line;
    AppendNcidLine(line, TNcidLineKind::LogEntry,
                   TCallFields{"1234567", "1", c.Stored, "12:30", std::nullopt, "HOME"}, today);
    log.push_back(line.substr(0, line.size() - 2));
  }
  StartServer(500, 0);
  Available = log;
  char verdicts[] = "/tmp/kalmir-ncid-verdicts-XXXXXX";
  const int fd = mkstemp(verdicts);
  ASSERT_GE(fd, 0);
  close(fd);
  const pid_t client =
      testing::Spawn({KALMIR_PYTHON, KALMIR_NCID_STRICT_CLIENT, std::to_string(Server->Port()),
                      std::to_string(std::size(cases)), verdicts});
  ASSERT_GT(client, 0);
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 1; }));
  // The live calls go through the server's own path from the call to its CID: line.
  for (const auto& c : cases) {
    TOutletCall call;
    call.Number = "1234567";
    call.Category = "1";
    call.Date = c.Stored;
    call.Time = "12:30";
    call.Line = "HOME";
    call.Today = today;
    Server->NewCall(call);
  }
  int status = -1;
  const bool ended = PumpUntil(Loop, [&] { return (status = testing::EndedWith(client)) != -1; });
  if (!ended) testing::KillAndReap(client);
  std::ifstream in(verdicts);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);) got.push_back(line);
  unlink(verdicts);
  ASSERT_TRUE(ended) << "the Python client did not finish";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the client's message above";
  ASSERT_EQ(got.size(), 2 * std::size(cases) + 1);
  for (std::size_t i = 0; i < got.size() - 1; ++i) {
    const TCase& c = cases[i % std::size(cases)];
    const std::string tag = i < std::size(cases) ? "CIDLOG: " : "CID: ";
    EXPECT_TRUE(got[i].starts_with(tag.substr(0, tag.size() - 1) + " ")) << got[i];
    EXPECT_TRUE(got[i].ends_with(c.Ok ? " ok" : " fails")) << c.Stored << ": " << got[i];
    if (!c.Date.empty()) EXPECT_NE(got[i].find(" " + c.Date + " "), std::string::npos) << got[i];
  }
  EXPECT_EQ(got.back(), "list lost");
}

TEST_F(NcidServerTest, TheServersOwnMessagesUseThePlaceholdersOfTheProtocol) {
  struct TCase {
    const char* Line;
    const char* Tail;
  } cases[] = {
      {"HOME", "*NAME*NONAME*NMBR*NONMBR*LINE*HOME*MTYPE*NOTYPE*\r\n"},
      {"-", "*NAME*NONAME*NMBR*NONMBR*LINE*NOLINE*MTYPE*NOTYPE*\r\n"},
  };
  StartServer(0);
  TClient talker(Loop, Server->Port());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return talker.Has("300 End of connection startup\r\n"); }));
  for (const auto& c : cases) {
    Server->Adjust(c.Line, 0);
    talker.Got.clear();
    talker.Send("MSG: tea\n");
    ASSERT_TRUE(PumpUntil(Loop, [&] { return talker.Has("\r\n"); }));
    EXPECT_TRUE(talker.Got.starts_with("MSG: tea ***DATE*")) << talker.Got;
    EXPECT_TRUE(talker.Got.ends_with(c.Tail)) << talker.Got;
  }
}

TEST_F(NcidServerTest, AnEmptyLogAndNoLogAtAllHaveTheirOwnLines) {
  struct TCase {
    std::size_t LogLines, Available;
    const char* Line;
  } cases[] = {{500, 0, "252 Call log empty\r\n"}, {0, 3, "251 Call log not sent\r\n"}};
  for (const auto& c : cases) {
    StartServer(c.LogLines, c.Available);
    TClient client(Loop, Server->Port());
    const std::string expected =
        std::string("200 Server: kalmir 1.2\r\n210 API 1.0 Feature Set 1\r\n") + c.Line +
        "300 End of connection startup\r\n";
    EXPECT_TRUE(PumpUntil(Loop, [&] { return client.Got.size() >= expected.size(); }));
    EXPECT_EQ(client.Got, expected);
  }
}

TEST_F(NcidServerTest, ALongLogIsStreamedWholeAndACallDuringStartUpFollowsIt) {
  // Some 2 MB of log, eight times the output bound: it can only arrive if it is streamed.
  StartServer(20000, 20000);
  TClient client(Loop, Server->Port());
  TClient second(Loop, Server->Port());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 2; }));
  Server->Broadcast(kCall);
  const std::string tail = std::string("300 End of connection startup\r\n") + kCall + "\r\n";
  ASSERT_TRUE(PumpUntil(Loop, [&] { return client.Has(tail) && second.Has(tail); }));
  std::string expected = "200 Server: kalmir 1.2\r\n210 API 1.0 Feature Set 1\r\n";
  for (const auto& line : Available) expected += line + "\r\n";
  expected += "250 End of call log\r\n" + tail;
  EXPECT_EQ(client.Got, expected);
  EXPECT_EQ(second.Got, expected);
  EXPECT_EQ(LogRequests, 1);  // both connected before the call: one copy of the log served both
  EXPECT_EQ(Server->ClientCount(), 2u);
}

TEST_F(NcidServerTest, ASlowClientIsDroppedWhileAFastOneGetsEveryLine) {
  Options.MaxOutput = 16 * 1024;
  StartServer(0);
  TClient fast(Loop, Server->Port());
  const int slow = testing::ConnectLoopback(Server->Port(), 4096);  // connected, never read
  ASSERT_GE(slow, 0);
  ASSERT_TRUE(PumpUntil(Loop, [&] {
    return Server->ClientCount() == 2 && fast.Has("300 End of connection startup\r\n");
  }));
  const std::string padding(900, 'x');
  std::string expected = fast.Got;
  int sent = 0;
  // The kernel takes some megabytes for the slow one first; the bound ends this loop long
  // before the count would.
  while (Server->ClientCount() == 2 && sent < 200000) {
    const std::string line = "CID: *DATE*01012024*TIME*0000*LINE*HOME*NMBR*" +
                             std::to_string(sent++) + "*MESG*NONE*NAME*" + padding + "*";
    Server->Broadcast(line);
    expected += line + "\r\n";
    Loop.RunOnce(0);
  }
  EXPECT_EQ(Server->ClientCount(), 1u) << "the slow client was never dropped";
  EXPECT_TRUE(LoggedSomething("dropped: it reads too slowly"));
  Server->Broadcast(kCall);
  expected += std::string(kCall) + "\r\n";
  ASSERT_TRUE(PumpUntil(Loop, [&] { return fast.Got.size() >= expected.size(); }));
  EXPECT_TRUE(fast.Got == expected) << "the fast client lost or garbled lines";
  EXPECT_FALSE(fast.Closed);
  close(slow);
}

TEST_F(NcidServerTest, AClientBeyondTheLimitIsToldAndClosed) {
  Options.MaxClients = 3;
  StartServer(0);
  std::vector<std::unique_ptr<TClient>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<TClient>(Loop, Server->Port()));
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 3; }));
  TClient extra(Loop, Server->Port());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return extra.Closed; }));
  EXPECT_TRUE(
      extra.Got.starts_with("MSG: Server full: 3 clients are connected; try again later "
                            "***DATE*"))
      << extra.Got;
  EXPECT_TRUE(extra.Got.ends_with("*NAME*NONAME*NMBR*NONMBR*LINE*HOME*MTYPE*NOTYPE*\r\n"))
      << extra.Got;
  EXPECT_EQ(Server->ClientCount(), 3u);
  EXPECT_TRUE(LoggedSomething("refused: 3 clients already connected"));

  clients.pop_back();  // one leaves, so the next one is served
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 2; }));
  TClient next(Loop, Server->Port());
  EXPECT_TRUE(PumpUntil(Loop, [&] { return next.Has("300 End of connection startup\r\n"); }));
}

TEST_F(NcidServerTest, ClientLinesAreIgnoredExceptMessagesWhichAreRelayedToAll) {
  StartServer(0);
  TClient talker(Loop, Server->Port());
  TClient listener(Loop, Server->Port());
  ASSERT_TRUE(PumpUntil(Loop, [&] {
    return talker.Has("300 End of connection startup\r\n") &&
           listener.Has("300 End of connection startup\r\n");
  }));
  talker.Got.clear();
  listener.Got.clear();
  std::vector<std::string> relayed;
  Server->OnClientMessage = [&](std::string_view line) { relayed.emplace_back(line); };
  talker.Send("\r\n");                                   // keepalive
  talker.Send("CID: *DATE*01012024*fake*\r\n");          // not a client's line to send
  talker.Send("MSG: " + std::string(3000, 'y') + "\n");  // too long: dropped whole
  talker.Send("MSG: dinner###DATE*01012024*TIME*1900*NAME*-*NMBR*-*LINE*-*MTYPE*IN*\r\n");
  const std::string expected =
      "MSG: dinner***DATE*01012024*TIME*1900*NAME*-*NMBR*-*LINE*-*MTYPE*IN*\r\n";
  ASSERT_TRUE(PumpUntil(Loop, [&] { return listener.Has(expected) && talker.Has(expected); }));
  EXPECT_EQ(listener.Got, expected);
  EXPECT_EQ(talker.Got, expected);
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0] + "\r\n", expected);
}

TEST_F(NcidServerTest, ThousandsOfConnectsAndDisconnectsLeaveNoDescriptorBehind) {
  StartServer(500, 2000);  // start-ups big enough that some clients leave in the middle
  // Warm up once so lazily opened descriptors of the process are not counted as a leak.
  { TClient warm(Loop, Server->Port()); }
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 0; }));
  const int before = testing::OpenDescriptors();
  for (int round = 0; round < 100; ++round) {
    std::vector<int> fds;
    for (int i = 0; i < 30; ++i) fds.push_back(testing::ConnectLoopback(Server->Port()));
    // Half leave at once, half after the server has taken them.
    for (int i = 0; i < 15; ++i) close(fds[i]);
    PumpUntil(
        Loop, [&] { return Server->ClientCount() >= 15; }, 2s);
    for (int i = 15; i < 30; ++i) close(fds[i]);
    ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 0; })) << round;
  }
  EXPECT_EQ(testing::OpenDescriptors(), before);
}

TEST_F(NcidServerTest, OutOfDescriptorsTheListenerRestsInsteadOfSpinning) {
  StartServer(0);
  std::vector<int> waiting;
  for (int i = 0; i < 5; ++i) waiting.push_back(testing::ConnectLoopback(Server->Port()));
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(testing::OpenDescriptors());  // not one more
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool ran = Loop.RunOnce(1000);  // accept fails: the listener goes to sleep
  const bool idle = !Loop.RunOnce(50);  // and the loop with it, queued clients or not
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(idle) << "the loop woke although nothing could be done";
  EXPECT_TRUE(LoggedSomething("cannot take a new client: Too many open files"));
  EXPECT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 5; }));
  for (int fd : waiting) close(fd);
}

// A client that stops reading in the middle of a long start-up: at the next call, the rest of
// the log it has yet to get either fits its output bound and moves into its own buffer (the
// shared copy goes; the client, reading again, gets everything in order), or it does not and
// the client is dropped. A client reading all along gets every line either way.
TEST_F(NcidServerTest, AClientStuckInItsStartUpTakesTheRestOfTheLogOrIsDroppedAtTheNextCall) {
  struct TCase {
    std::size_t MaxOutput;
    bool Kept;
  } cases[] = {{256 * 1024, false}, {64 * 1024 * 1024, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.MaxOutput);
    Logged.clear();
    LogRequests = 0;
    Options.MaxOutput = c.MaxOutput;
    // Some 10 MB: more than the kernel takes for a client that reads nothing.
    StartServer(10000, 0);
    const std::string padding(1000, 'p');
    for (std::size_t i = 0; i < 10000; ++i)
      Available.push_back("CIDLOG: *DATE*01012024*TIME*0000*LINE*HOME*NMBR*" + std::to_string(i) +
                          "*MESG*NONE*NAME*" + padding + "*");
    TClient fast(Loop, Server->Port());
    auto stuck = std::make_unique<TClient>(Loop, Server->Port());
    Loop.Unwatch(stuck->Watch);  // it reads nothing for now
    stuck->Watch = 0;
    ASSERT_TRUE(PumpUntil(Loop, [&] {
      return Server->ClientCount() == 2 && fast.Has("300 End of connection startup\r\n");
    }));
    for (int i = 0; i < 20; ++i) Loop.RunOnce(5);  // the kernel takes what it will
    Server->Broadcast(kCall);
    std::string expected = "200 Server: kalmir 1.2\r\n210 API 1.0 Feature Set 1\r\n";
    for (const auto& line : Available) expected += line + "\r\n";
    expected +=
        "250 End of call log\r\n300 End of connection startup\r\n" + std::string(kCall) + "\r\n";
    ASSERT_TRUE(PumpUntil(Loop, [&] { return fast.Got.size() >= expected.size(); }));
    EXPECT_TRUE(fast.Got == expected) << "the reading client lost or garbled lines";
    EXPECT_EQ(LogRequests, 1);
    if (c.Kept) {
      EXPECT_EQ(Server->ClientCount(), 2u);
      TClient& reader = *stuck;
      reader.Watch = Loop.Watch(reader.Fd, POLLIN, [&reader](short) {
        char buffer[65536];
        const ssize_t n = recv(reader.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) reader.Got.append(buffer, static_cast<std::size_t>(n));
      });
      ASSERT_TRUE(PumpUntil(Loop, [&] { return reader.Got.size() >= expected.size(); }));
      EXPECT_TRUE(reader.Got == expected) << "the client that stopped lost or garbled lines";
    } else {
      EXPECT_EQ(Server->ClientCount(), 1u) << "the stuck client was kept";
      EXPECT_TRUE(LoggedSomething("bytes of its start-up waiting when a call came"));
    }
    stuck.reset();
    Server.reset();
  }
}

TEST_F(NcidServerTest, ControlCharactersOfARelayedMessageAreTakenOut) {
  StartServer(0);
  TClient talker(Loop, Server->Port());
  TClient listener(Loop, Server->Port());
  ASSERT_TRUE(PumpUntil(Loop, [&] {
    return talker.Has("300 End of connection startup\r\n") &&
           listener.Has("300 End of connection startup\r\n");
  }));
  const std::string info = "###DATE*01012024*TIME*1900*NAME*-*NMBR*-*LINE*-*MTYPE*IN*";
  const std::string relayedInfo = "***DATE*01012024*TIME*1900*NAME*-*NMBR*-*LINE*-*MTYPE*IN*";
  struct TCase {
    std::string Sent, Relayed;
  } cases[] = {
      {"MSG: a\x1b[2Jb" + info, "MSG: a[2Jb" + relayedInfo},      // ESC
      {"MSG: ring\x07\x07 " + info, "MSG: ring " + relayedInfo},  // BEL
      {"MSG: x\by\tz\x7f" + info, "MSG: xyz" + relayedInfo},      // BS, TAB, DEL
      {"MSG: \xc2\x9b"
       "2J\xc2\xa0" +
           info,
       "MSG: 2J\xc2\xa0" + relayedInfo},                    // C1 CSI, NBSP
      {"MSG: Привет" + info, "MSG: Привет" + relayedInfo},  // letters stay
  };
  for (const auto& c : cases) {
    listener.Got.clear();
    talker.Send(c.Sent + "\r\n");
    const std::string expected = c.Relayed + "\r\n";
    ASSERT_TRUE(PumpUntil(Loop, [&] { return listener.Got.size() >= expected.size(); }));
    EXPECT_EQ(listener.Got, expected);
  }
}

// Without --verbose the clients' comings and goings are one line per period, only after a
// period that had some, and nothing keeps a timer while nothing happens.
TEST_F(NcidServerTest, ConnectionsAreCountedOnOneLinePerPeriodWithNoTimerWhileIdle) {
  EachClient = false;
  Options.MaxClients = 3;
  Options.CountPeriod = 300ms;
  StartServer(0);
  EXPECT_FALSE(Loop.HasTimers());
  {
    std::vector<std::unique_ptr<TClient>> clients;
    for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<TClient>(Loop, Server->Port()));
    ASSERT_TRUE(PumpUntil(Loop, [&] { return clients[3]->Closed; }));  // the fourth: full
  }
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 0; }));
  for (int round = 0; round < 5; ++round) {
    {
      TClient again(Loop, Server->Port());
      ASSERT_TRUE(PumpUntil(Loop, [&] { return again.Has("300 End of connection startup\r\n"); }));
    }
    ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 0; }));
  }
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Server->ClientCount() == 0; }));
  EXPECT_FALSE(LoggedSomething("ncid: client ")) << "a line per client without --verbose";
  ASSERT_TRUE(PumpUntil(
      Loop, [&] { return LoggedSomething("ncid: in the last"); }, 5s));
  EXPECT_TRUE(LoggedSomething(
      "ncid: in the last 300 ms 8 clients connected, 8 left, 1 refused (server full); 0 "
      "connected now"))
      << Logged.back();
  EXPECT_FALSE(Loop.HasTimers()) << "a timer kept while no client comes";
  const std::size_t lines = Logged.size();
  EXPECT_FALSE(Loop.RunOnce(700));  // asleep: nothing to count, nothing to say
  EXPECT_EQ(Logged.size(), lines);
}

// The client limit is held to the process's open-file limit: a server asked for 4096 clients
// under a limit of 100 descriptors says so once, serves what fits, and tells the next client
// that it is full, instead of leaving it unaccepted. The server runs in a child process, so the
// lowered limit is its own.
TEST_F(NcidServerTest, BeyondWhatTheOpenFileLimitAllowsAClientIsToldTheServerIsFull) {
  int portPipe[2], logPipe[2], stopPipe[2];
  ASSERT_EQ(pipe2(portPipe, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(logPipe, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(stopPipe, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(portPipe[0]);
    close(logPipe[0]);
    close(stopPipe[1]);
    const rlimit tight{100, 100};
    if (setrlimit(RLIMIT_NOFILE, &tight) != 0) _exit(2);
    platform::TEventLoop loop;
    TNcidServerOptions options;
    options.Address = {"127.0.0.1", 0};
    options.MaxClients = 4096;
    options.CallLogLines = 0;
    TNcidServer server(loop, options, nullptr, [&](std::string_view line) {
      const std::string text = std::string(line) + "\n";
      [[maybe_unused]] const ssize_t n = write(logPipe[1], text.data(), text.size());
    });
    if (!server.Start()) _exit(3);
    const uint16_t port = server.Port();
    if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(4);
    bool stop = false;
    loop.Watch(stopPipe[0], POLLIN, [&](short) { stop = true; });
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!stop && std::chrono::steady_clock::now() < until) loop.RunOnce(100);
    _exit(0);
  }
  close(portPipe[1]);
  close(logPipe[1]);
  close(stopPipe[0]);
  uint16_t port = 0;
  ASSERT_EQ(read(portPipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(portPipe[0]);
  // 100 descriptors less the reserve for everything else.
  const std::size_t served = 100 - platform::kReservedDescriptors;
  std::vector<int> clients;
  auto readUntil = [](int fd, std::string_view end) {
    std::string got;
    char buffer[512];
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (got.find(end) == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  };
  for (std::size_t i = 0; i < served; ++i) {
    clients.push_back(testing::ConnectLoopback(port));
    ASSERT_GE(clients.back(), 0);
    ASSERT_TRUE(readUntil(clients.back(), "300 End of connection startup\r\n")
                    .ends_with("300 End of connection startup\r\n"))
        << "client " << i;
  }
  const int extra = testing::ConnectLoopback(port);
  const std::string told = readUntil(extra, "\r\n");
  EXPECT_TRUE(told.starts_with("MSG: Server full: " + std::to_string(served) +
                               " clients are connected; try again later ***DATE*"))
      << told;
  char byte;
  EXPECT_EQ(recv(extra, &byte, 1, 0), 0) << "the client beyond the limit was not closed";
  close(extra);
  for (int fd : clients) close(fd);
  close(stopPipe[1]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string log;
  char buffer[4096];
  for (ssize_t n; (n = read(logPipe[0], buffer, sizeof buffer)) > 0;)
    log.append(buffer, static_cast<std::size_t>(n));
  close(logPipe[0]);
  EXPECT_NE(log.find("ncid: ncid_max_clients 4096 is more than the open file limit (100) leaves "
                     "room for; serving at most " +
                     std::to_string(served) + " clients\n"),
            std::string::npos)
      << log;
}

TEST_F(NcidServerTest, AnIpv6LoopbackAddressIsServedToo) {
  Options.Address = {"::1", 0};
  Options.Version = "1.2";
  TNcidServer server(Loop, Options, nullptr,
                     [this](std::string_view line) { Logged.emplace_back(line); });
  server.SetLogEachClient(true);
  if (const auto started = server.Start(); !started) {
    GTEST_SKIP() << "no IPv6 loopback here: " << started.Error().Message;
  }
  EXPECT_TRUE(LoggedSomething("ncid: listening on [::1]:"));
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(server.Port());
  addr.sin6_addr = in6addr_loopback;
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string got;
  EXPECT_TRUE(PumpUntil(Loop, [&] {
    char buffer[512];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got.ends_with("300 End of connection startup\r\n");
  }));
  EXPECT_TRUE(got.starts_with("200 Server: kalmir 1.2\r\n")) << got;
  EXPECT_TRUE(LoggedSomething("ncid: client [::1]:"));
  close(fd);
}

TEST_F(NcidServerTest, AnAddressInUseIsAnErrorNamingIt) {
  StartServer(0);
  TNcidServerOptions again = Options;
  again.Address.Port = Server->Port();
  TNcidServer second(Loop, again, nullptr, [](std::string_view) {});
  const auto started = second.Start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.Error().Message,
            "ncid: cannot listen on 127.0.0.1:" + std::to_string(Server->Port()) +
                ": Address already in use");
}

// ncid_allow: a client outside the rules is closed before a byte of the feed, told in the
// log once; one inside them is served.
TEST_F(NcidServerTest, OnlyClientsTheAllowRulesNameAreServed) {
  Options.Allow = *ParseAddressRules("10.0.0.0/8 ::1");
  StartServer(0);
  for (int i = 0; i < 2; ++i) {
    TClient outsider(Loop, Server->Port());
    ASSERT_TRUE(PumpUntil(Loop, [&] { return outsider.Closed; }));
    EXPECT_EQ(outsider.Got, "");
  }
  EXPECT_EQ(Server->ClientCount(), 0u);
  int refusals = 0;
  for (const auto& line : Logged) refusals += line.find("not in ncid_allow") != std::string::npos;
  EXPECT_EQ(refusals, 1);

  Server.reset();
  Options.Allow = *ParseAddressRules("192.168.0.0/16 127.0.0.0/8");
  StartServer(0);
  TClient insider(Loop, Server->Port());
  EXPECT_TRUE(PumpUntil(Loop, [&] { return insider.Has("300 End of connection startup\r\n"); }));
}

}  // namespace
}  // namespace kalmir
