#include "outlets/mqtt_publisher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "outlets/outlet_config.h"
#include "outlets/testing_outlets.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;

using testing::TSubscriber;

class MqttPublisherTest : public ::testing::Test {
 protected:
  TMqttOptions Options() const {
    TMqttOptions options;
    options.Broker = {false, "127.0.0.1", Broker.Port()};
    options.Topic = "test/kalmir";
    options.Line = "HOME 1";
    options.Version = "1.2";
    options.FirstRetry = 50ms;
    options.LastRetry = 200ms;
    return options;
  }
  std::unique_ptr<TMqttPublisher> MakePublisher(TMqttOptions options) {
    return std::make_unique<TMqttPublisher>(
        Loop, options, [this](std::string_view line) { Logged.emplace_back(line); });
  }
  // Runs the publisher's loop and the subscriber until done() holds (at most 20 s).
  bool Pump(TSubscriber* sub, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Loop.RunOnce(5);
      if (sub) sub->Loop(5);
    }
    return true;
  }
  // Runs the publisher's loop for a while, long enough for several attempts to connect.
  void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) Loop.RunOnce(5);
  }
  // What a later subscriber finds retained under test/# and homeassistant/#: waits for want
  // messages, then a little longer, as the broker sends them all in one go.
  std::vector<testing::TMessage> RetainedNow(std::size_t want) {
    TSubscriber later(Broker.Port(), {"test/#", "homeassistant/#"});
    Pump(&later, [&] { return later.Got.size() >= want; });
    for (int i = 0; i < 20; ++i) later.Loop(10);
    return later.Got;
  }
  int LoggedCount(std::string_view part) const {
    int n = 0;
    for (const auto& line : Logged) n += line.find(part) != std::string::npos;
    return n;
  }

  testing::TBroker Broker;
  platform::TEventLoop Loop;
  std::vector<std::string> Logged;
};

std::string CallJson(int i) {
  return "{\"number\":\"123456" + std::to_string(i) +
         "\",\"name\":" + (i % 2 ? "\"Иванов\"" : "null") + ",\"line\":\"HOME 1\"}";
}

TEST_F(MqttPublisherTest, ACallArrivesAndStaysAsTheLastCallBesideTheDiscovery) {
  ASSERT_TRUE(Broker.Start());
  auto publisher = MakePublisher(Options());
  TSubscriber live(Broker.Port(), {"test/kalmir/#"});
  publisher->Start();
  ASSERT_TRUE(Pump(&live, [&] { return publisher->Connected(); }));
  publisher->Publish(CallJson(1));
  ASSERT_TRUE(Pump(&live, [&] { return !live.On("test/kalmir/call").empty(); }));
  const auto calls = live.On("test/kalmir/call");
  EXPECT_EQ(calls[0].Payload, CallJson(1));
  EXPECT_FALSE(calls[0].Retained);
  ASSERT_TRUE(Pump(&live, [&] { return publisher->Queued() == 0; }));  // acknowledged
  // Idle means asleep: nothing to write, and the only deadline is the keepalive's.
  EXPECT_FALSE(Loop.RunOnce(100));
  EXPECT_GT(Loop.TimeoutMs(-1), 55000);

  // Whoever subscribes later finds the retained state: the status, the last call, the sensor.
  TSubscriber later(Broker.Port(), {"test/kalmir/#", "homeassistant/#"});
  ASSERT_TRUE(Pump(&later, [&] { return later.Got.size() >= 3; }));
  const auto status = later.On("test/kalmir/status");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].Payload, "online");
  EXPECT_TRUE(status[0].Retained);
  const auto last = later.On("test/kalmir/last_call");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].Payload, CallJson(1));
  EXPECT_TRUE(last[0].Retained);
  const auto config = later.On("homeassistant/sensor/kalmir_HOME_201/last_caller/config");
  ASSERT_EQ(config.size(), 1u);
  EXPECT_TRUE(config[0].Retained);
  for (const char* part : {"\"unique_id\":\"kalmir_HOME_201_last_caller\"",
                           "\"state_topic\":\"test/kalmir/last_call\"",
                           "\"json_attributes_topic\":\"test/kalmir/last_call\"",
                           "\"availability_topic\":\"test/kalmir/status\"",
                           "value_json.name if value_json.name else value_json.number",
                           "\"name\":\"kalmir HOME 1\""}) {
    EXPECT_NE(config[0].Payload.find(part), std::string::npos)
        << part << " in " << config[0].Payload;
  }
  EXPECT_EQ(LoggedCount("mqtt: connected to mqtt://127.0.0.1:"), 1);
}

TEST_F(MqttPublisherTest, CallsWaitWhileTheBrokerIsDownAndArriveInOrderTheOldestDroppedFirst) {
  TMqttOptions options = Options();
  options.QueueLimit = 3;
  auto publisher = MakePublisher(options);
  publisher->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return LoggedCount("cannot reach the broker") == 1; }));
  for (int i = 1; i <= 5; ++i) publisher->Publish(CallJson(i));
  EXPECT_EQ(publisher->Queued(), 3u);
  EXPECT_EQ(LoggedCount("the oldest of them is dropped"), 2);
  // Some more failed attempts say nothing new.
  PumpFor(600ms);
  EXPECT_EQ(LoggedCount("cannot reach the broker"), 1);

  ASSERT_TRUE(Broker.Start());
  TSubscriber sub(Broker.Port(), {"test/kalmir/#"});  // subscribed before the publisher retries
  ASSERT_TRUE(Pump(&sub, [&] { return sub.On("test/kalmir/call").size() >= 3; }));
  const auto calls = sub.On("test/kalmir/call");
  ASSERT_EQ(calls.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[i].Payload, CallJson(i + 3));
  ASSERT_TRUE(Pump(&sub, [&] { return !sub.On("test/kalmir/last_call").empty(); }));
  EXPECT_EQ(sub.On("test/kalmir/last_call").back().Payload, CallJson(5));
  EXPECT_EQ(LoggedCount("3 waiting calls sent"), 1);
}

TEST_F(MqttPublisherTest, ALostBrokerIsLoggedOnceAndTheCallsFollowWhenItIsBack) {
  ASSERT_TRUE(Broker.Start());
  auto publisher = MakePublisher(Options());
  publisher->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return publisher->Connected(); }));
  Broker.Stop();
  ASSERT_TRUE(Pump(nullptr, [&] { return !publisher->Connected(); }));
  for (int i = 1; i <= 4; ++i) publisher->Publish(CallJson(i));
  PumpFor(600ms);  // several failed attempts
  EXPECT_EQ(LoggedCount("mqtt: lost the broker"), 1);
  EXPECT_EQ(LoggedCount("cannot reach"), 0);

  ASSERT_TRUE(Broker.Start());
  TSubscriber sub(Broker.Port(), {"test/kalmir/call"});
  ASSERT_TRUE(Pump(&sub, [&] { return sub.Got.size() >= 4 && publisher->Queued() == 0; }));
  ASSERT_EQ(sub.Got.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sub.Got[i].Payload, CallJson(i + 1));
  EXPECT_EQ(LoggedCount("is back; 4 waiting calls sent"), 1);
}

TEST_F(MqttPublisherTest, TheBrokerSaysOfflineWhenThePublisherIsKilled) {
  ASSERT_TRUE(Broker.Start());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::TEventLoop loop;
    TMqttPublisher publisher(loop, Options(), [](std::string_view) {});
    publisher.Start();
    for (;;) loop.RunOnce(-1);
  }
  TSubscriber sub(Broker.Port(), {"test/kalmir/status"});
  const bool online =
      Pump(&sub, [&] { return !sub.Got.empty() && sub.Got.back().Payload == "online"; });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(online);
  ASSERT_TRUE(Pump(&sub, [&] { return sub.Got.back().Payload == "offline"; }));
  EXPECT_TRUE(sub.Got.back().Retained || sub.Got.size() >= 2);
}

TEST_F(MqttPublisherTest, AnOrderlyStopSaysOfflineAndDisconnects) {
  ASSERT_TRUE(Broker.Start());
  auto publisher = MakePublisher(Options());
  TSubscriber sub(Broker.Port(), {"test/kalmir/status"});
  publisher->Start();
  ASSERT_TRUE(Pump(&sub, [&] { return !sub.Got.empty() && sub.Got.back().Payload == "online"; }));
  bool stopped = false;
  publisher->Stop([&] { stopped = true; });
  ASSERT_TRUE(Pump(&sub, [&] { return stopped; }));
  ASSERT_TRUE(Pump(&sub, [&] { return sub.Got.back().Payload == "offline"; }));
  EXPECT_FALSE(publisher->Connected());
  EXPECT_EQ(LoggedCount("lost"), 0);
}

TEST_F(MqttPublisherTest, ARefusedLoginIsLoggedWithItsReasonAndTheRightPasswordGetsIn) {
  // A broker that wants a password; the file is made by the broker's own tool.
  testing::TBroker broker("allow_anonymous false\npassword_file " +
                          std::string("/tmp/kalmir-mqtt-pw-") + std::to_string(getpid()) + "\n");
  const std::string passwords = "/tmp/kalmir-mqtt-pw-" + std::to_string(getpid());
  const pid_t tool = testing::Spawn({"mosquitto_passwd", "-b", "-c", passwords, "kalmir", "good"});
  ASSERT_GT(tool, 0);
  int status = 0;
  waitpid(tool, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const bool started = broker.Start();
  unlink(passwords.c_str());  // read at start
  ASSERT_TRUE(started);

  TMqttOptions options = Options();
  options.Broker.Port = broker.Port();
  options.User = "kalmir";
  options.Password = "wrong";
  auto refused = MakePublisher(options);
  refused->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return LoggedCount("not authorised") >= 1; }));
  PumpFor(600ms);
  EXPECT_EQ(LoggedCount("not authorised"), 1);  // once, however often it tries
  EXPECT_EQ(LoggedCount("mqtt: the broker mqtt://127.0.0.1:" + std::to_string(broker.Port()) +
                        " refused the login (Connection Refused: not authorised.); check "
                        "mqtt_user and mqtt_password_file"),
            1)
      << ::testing::PrintToString(Logged);
  for (const auto& line : Logged) EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
  refused.reset();

  options.Password = "good";
  auto admitted = MakePublisher(options);
  admitted->Start();
  EXPECT_TRUE(Pump(nullptr, [&] { return admitted->Connected(); }));
}

// What takes the connection but never says a word is a broker not reached, told once when
// the time for its answer is up, plain or TLS alike.
TEST_F(MqttPublisherTest, APortThatTakesTheConnectionButNeverAnswersIsToldAfterTheTimeOut) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 8), 0);  // the kernel completes the connections; nobody reads
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  for (const bool tls : {false, true}) {
    Logged.clear();
    TMqttOptions options = Options();
    options.Broker = {tls, "127.0.0.1", ntohs(address.sin_port)};
    options.ConnectTimeout = 300ms;
    auto publisher = MakePublisher(options);
    publisher->Start();
    ASSERT_TRUE(Pump(nullptr, [&] { return !Logged.empty(); })) << tls;
    EXPECT_EQ(Logged[0], "mqtt: cannot reach the broker " + options.Broker.Text() +
                             " (no answer within 300 ms); calls wait until it answers");
    PumpFor(700ms);  // another attempt or two, in silence
    EXPECT_EQ(Logged.size(), 1u) << ::testing::PrintToString(Logged);
  }
  close(listener);
}

TEST_F(MqttPublisherTest, ABrokerGivenByNameIsLookedUpAndReached) {
  ASSERT_TRUE(Broker.Start());
  TMqttOptions options = Options();
  options.Broker.Host = "localhost";  // from the hosts file: no query leaves the machine
  auto publisher = MakePublisher(options);
  TSubscriber sub(Broker.Port(), {"test/kalmir/call"});
  publisher->Start();
  EXPECT_FALSE(publisher->Connected());  // Start returned before the name was even looked up
  publisher->Publish(CallJson(7));
  ASSERT_TRUE(Pump(&sub, [&] { return !sub.Got.empty(); }));
  EXPECT_EQ(sub.Got[0].Payload, CallJson(7));
  EXPECT_EQ(LoggedCount("mqtt: connected to mqtt://localhost:"), 1);
}

TEST_F(MqttPublisherTest, StoppingWhileTheNameIsLookedUpEndsAtOnce) {
  TMqttOptions options = Options();
  options.Broker.Host = "localhost";
  auto publisher = MakePublisher(options);
  publisher->Start();
  bool stopped = false;
  publisher->Stop([&] { stopped = true; });
  EXPECT_TRUE(stopped);
  publisher.reset();  // the lookup thread finishes on its own, touching nothing of ours
  PumpFor(100ms);
}

TEST_F(MqttPublisherTest, ARetiredPublisherEmptiesItsRetainedTopicsInsteadOfSayingOffline) {
  ASSERT_TRUE(Broker.Start());
  auto old = MakePublisher(Options());
  old->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return old->Connected(); }));
  old->Publish(CallJson(1));
  ASSERT_TRUE(Pump(nullptr, [&] { return old->Queued() == 0; }));
  EXPECT_EQ(old->RetainedTopics(),
            (std::vector<std::string>{"test/kalmir/status", "test/kalmir/last_call",
                                      "homeassistant/sensor/kalmir_HOME_201/last_caller/config",
                                      "homeassistant/sensor/kalmir_HOME_201/last_call_time/config",
                                      "homeassistant/event/kalmir_HOME_201/call/config"}));
  TSubscriber live(Broker.Port(), {"test/#", "homeassistant/#"});
  ASSERT_TRUE(Pump(&live, [&] { return live.Got.size() == 5; }));  // what is retained
  live.Got.clear();
  bool done = false;
  old->Retire(old->RetainedTopics(), [&] { done = true; });
  ASSERT_TRUE(Pump(&live, [&] { return done && live.Got.size() == 5; }));
  EXPECT_TRUE(old->Ended());
  for (int i = 0; i < 20; ++i) live.Loop(10);  // a will would follow the end at once
  ASSERT_EQ(live.Got.size(), 5u);
  for (const auto& m : live.Got) EXPECT_EQ(m.Payload, "") << m.Topic;  // no "offline"

  // Its successor on another line: only what it publishes itself is left at the broker.
  TMqttOptions options = Options();
  options.Line = "WORK";
  auto successor = MakePublisher(options);
  successor->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return successor->Connected(); }));
  const auto left = RetainedNow(4);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[0].Topic + " " + left[0].Payload, "test/kalmir/status online");
  for (std::size_t i = 1; i < left.size(); ++i) {
    EXPECT_NE(left[i].Topic.find("/kalmir_WORK/"), std::string::npos) << left[i].Topic;
  }
}

// A successor whose predecessor could not clear its topics (it was cut off) clears them when
// it connects, and sends the calls the predecessor had not got acknowledged before its own.
TEST_F(MqttPublisherTest, ASuccessorClearsWhatItsPredecessorLeftAndSendsItsWaitingCalls) {
  ASSERT_TRUE(Broker.Start());
  auto old = MakePublisher(Options());
  old->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return old->Connected(); }));
  old->Publish(CallJson(1));
  ASSERT_TRUE(Pump(nullptr, [&] { return old->Queued() == 0; }));
  const std::vector<std::string> stale = old->RetainedTopics();
  old.reset();  // "offline" as it goes, the rest left standing
  // Calls that waited for a broker that never answered.
  TMqttOptions away = Options();
  away.Broker.Port = testing::FreePort();
  auto cutOff = MakePublisher(away);
  cutOff->Start();
  cutOff->Publish(CallJson(2));
  cutOff->Publish(CallJson(3));
  std::vector<std::string> waiting = cutOff->TakeWaiting();
  EXPECT_EQ(cutOff->Queued(), 0u);

  TMqttOptions options = Options();
  options.Topic = "test/other";
  options.Line = "WORK";
  options.ClearFirst = stale;
  auto successor = MakePublisher(options);
  successor->Publish(CallJson(4));
  successor->TakeOver(std::move(waiting));
  EXPECT_EQ(successor->Queued(), 3u);
  TSubscriber live(Broker.Port(), {"test/other/#"});
  successor->Start();
  ASSERT_TRUE(Pump(&live, [&] {
    return successor->Queued() == 0 && live.On("test/other/call").size() == 3 &&
           live.On("test/other/last_call").size() == 1;
  }));
  std::string order;
  for (const auto& m : live.On("test/other/call")) order += m.Payload.substr(17, 1);
  EXPECT_EQ(order, "234");
  const auto last = live.On("test/other/last_call");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].Payload, CallJson(4));

  const auto left = RetainedNow(5);
  std::vector<std::string> topics;
  for (const auto& m : left) topics.push_back(m.Topic);
  std::sort(topics.begin(), topics.end());
  EXPECT_EQ(topics,
            (std::vector<std::string>{"homeassistant/event/kalmir_WORK/call/config",
                                      "homeassistant/sensor/kalmir_WORK/last_call_time/config",
                                      "homeassistant/sensor/kalmir_WORK/last_caller/config",
                                      "test/other/last_call", "test/other/status"}));
}

TEST_F(MqttPublisherTest, TlsIsSpokenWhenTheUrlSaysMqtts) {
  ASSERT_TRUE(Broker.Start());  // a plain broker: a TLS client must not get through to it
  TMqttOptions options = Options();
  options.Broker.Tls = true;
  auto publisher = MakePublisher(options);
  publisher->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return LoggedCount("cannot reach the broker mqtts://") == 1; }));
  EXPECT_FALSE(publisher->Connected());
  EXPECT_EQ(LoggedCount("TLS"), 1) << ::testing::PrintToString(Logged);
}

// A broker of the test's own that speaks TLS only, with a certificate made for it here and
// trusted through OpenSSL's SSL_CERT_FILE, so the publisher checks it as it would the
// system's. The certificate names localhost and 127.0.0.1.
class MqttTlsTest : public MqttPublisherTest {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/kalmir-tls-XXXXXX";
    CertDir_ = mkdtemp(dir);
    chmod(CertDir_.c_str(), 0755);
    const pid_t tool = testing::Spawn(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", CertDir_ + "/key.pem", "-out", CertDir_ + "/cert.pem", "-days", "2",
         "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    int status = -1;
    if (tool > 0) waitpid(tool, &status, 0);
    CertMade_ = tool > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The key is the broker's, which may run as another user when the tests run as root.
    chmod((CertDir_ + "/key.pem").c_str(), 0644);
    setenv("SSL_CERT_FILE", (CertDir_ + "/cert.pem").c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("SSL_CERT_FILE");
    const std::string rm = "rm -rf '" + CertDir_ + "'";
    [[maybe_unused]] const int rc = system(rm.c_str());
  }
  void SetUp() override { ASSERT_TRUE(CertMade_) << "openssl could not make a certificate"; }

  TMqttOptions TlsOptions() const {
    TMqttOptions options = Options();
    options.Broker = {true, "127.0.0.1", Tls.Port()};
    return options;
  }
  // How often the loop woke in a while: a few times per retry, never a spin.
  int WakeupsIn(std::chrono::milliseconds time) {
    int wakeups = 0;
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) wakeups += Loop.RunOnce(5) ? 1 : 0;
    return wakeups;
  }

  static inline std::string CertDir_;
  static inline bool CertMade_ = false;
  testing::TBroker Tls{"allow_anonymous true\ncertfile " + CertDir_ + "/cert.pem\nkeyfile " +
                       CertDir_ + "/key.pem\n"};
};

TEST_F(MqttTlsTest, ATlsBrokerThatIsDownIsLoggedOnceAndTriedAgainWithoutSpinning) {
  auto publisher = MakePublisher(TlsOptions());
  publisher->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return LoggedCount("cannot reach the broker mqtts://") == 1; }))
      << "no line for a TLS broker that is down";
  EXPECT_EQ(LoggedCount("Connection refused"), 1) << ::testing::PrintToString(Logged);
  // Retries every 50 to 200 ms: a handful of wakeups a second, where a spin makes thousands.
  EXPECT_LT(WakeupsIn(1000ms), 100);
  EXPECT_EQ(LoggedCount("cannot reach"), 1);

  ASSERT_TRUE(Tls.Start());
  ASSERT_TRUE(Pump(nullptr, [&] { return publisher->Connected(); }));
  EXPECT_EQ(LoggedCount("mqtt: connected to mqtts://"), 1);
}

TEST_F(MqttTlsTest, ALostTlsBrokerIsFoundAgainWhenItComesBack) {
  ASSERT_TRUE(Tls.Start());
  auto publisher = MakePublisher(TlsOptions());
  publisher->Start();
  ASSERT_TRUE(Pump(nullptr, [&] { return publisher->Connected(); }));
  EXPECT_EQ(LoggedCount("mqtt: connected to mqtts://127.0.0.1:"), 1);
  Tls.Stop();
  ASSERT_TRUE(Pump(nullptr, [&] { return !publisher->Connected(); }));
  for (int i = 1; i <= 3; ++i) publisher->Publish(CallJson(i));
  EXPECT_LT(WakeupsIn(1000ms), 100);
  EXPECT_EQ(LoggedCount("mqtt: lost the broker"), 1);

  ASSERT_TRUE(Tls.Start());
  ASSERT_TRUE(Pump(nullptr, [&] { return publisher->Connected() && publisher->Queued() == 0; }));
  EXPECT_EQ(LoggedCount("is back; 3 waiting calls sent"), 1);
}

// Two units of two lines on one broker, each with the topics kalmir.conf gives it when
// mqtt_topic is left out.
TEST_F(MqttPublisherTest, TwoLinesOnOneBrokerNeverTouchEachOthersTopics) {
  ASSERT_TRUE(Broker.Start());
  const auto lineOptions = [&](const std::string& line) {
    TOutletConfig config;
    config.Line = line;
    TMqttOptions options = Options();
    options.Line = line;
    options.Topic = MqttTopicOf(config);
    return options;
  };
  auto home = MakePublisher(lineOptions("-"));
  auto dacha = MakePublisher(lineOptions("dacha"));
  EXPECT_EQ(home->CallTopic(), "kalmir/call");  // the default line keeps its topics
  EXPECT_EQ(dacha->CallTopic(), "kalmir/line/dacha/call");
  for (const auto& topic : home->RetainedTopics()) {
    const auto theirs = dacha->RetainedTopics();
    EXPECT_EQ(std::find(theirs.begin(), theirs.end(), topic), theirs.end()) << topic;
  }
  TSubscriber live(Broker.Port(), {"#"});
  home->Start();
  dacha->Start();
  ASSERT_TRUE(Pump(&live, [&] { return home->Connected() && dacha->Connected(); }));
  // The same caller twice: two messages, two events for Home Assistant.
  home->Publish(CallJson(1));
  home->Publish(CallJson(1));
  dacha->Publish(CallJson(2));
  ASSERT_TRUE(Pump(&live, [&] { return home->Queued() + dacha->Queued() == 0; }));
  ASSERT_TRUE(Pump(&live, [&] {
    return live.On("kalmir/call").size() == 2 && live.On("kalmir/last_call").size() == 2 &&
           live.On("kalmir/line/dacha/call").size() == 1 &&
           live.On("kalmir/line/dacha/last_call").size() == 1;
  }));
  for (int i = 0; i < 20; ++i) live.Loop(10);  // nothing more comes
  EXPECT_EQ(live.On("kalmir/call").size(), 2u);
  for (const auto& m : live.On("kalmir/call")) EXPECT_EQ(m.Payload, CallJson(1));
  ASSERT_EQ(live.On("kalmir/line/dacha/call").size(), 1u);
  EXPECT_EQ(live.On("kalmir/line/dacha/call")[0].Payload, CallJson(2));

  // The second one stops: only its own status says so.
  bool stopped = false;
  dacha->Stop([&] { stopped = true; });
  ASSERT_TRUE(Pump(&live, [&] { return stopped; }));
  // What a subscriber that comes later finds on the status topics.
  const auto statusesNow = [&] {
    TSubscriber later(Broker.Port(), {"kalmir/status", "kalmir/line/+/status"});
    Pump(&later, [&] { return later.Got.size() >= 2; });
    for (int i = 0; i < 20; ++i) later.Loop(10);
    std::vector<std::string> statuses;
    for (const auto& m : later.Got) statuses.push_back(m.Topic + " " + m.Payload);
    std::sort(statuses.begin(), statuses.end());
    return statuses;
  };
  EXPECT_EQ(statusesNow(),
            (std::vector<std::string>{"kalmir/line/dacha/status offline", "kalmir/status online"}));

  // A unit that still shares the topic by its mqtt_topic says "offline" over it as it goes;
  // kalmir.conf read again (Refresh) puts the running unit's word back.
  TMqttOptions shared = lineOptions("-");
  auto other = MakePublisher(shared);
  other->Start();
  ASSERT_TRUE(Pump(&live, [&] { return other->Connected(); }));
  stopped = false;
  other->Stop([&] { stopped = true; });
  ASSERT_TRUE(Pump(&live, [&] {
    return stopped && !live.On("kalmir/status").empty() &&
           live.On("kalmir/status").back().Payload == "offline";
  }));
  home->Refresh();
  ASSERT_TRUE(Pump(&live, [&] { return live.On("kalmir/status").back().Payload == "online"; }));
  EXPECT_EQ(statusesNow(),
            (std::vector<std::string>{"kalmir/line/dacha/status offline", "kalmir/status online"}));
}

// The discovery of many lines on one broker, read as Home Assistant reads it: the topic's
// form, an id of its own for every entity and device, an entity id it accepts, the origin.
TEST_F(MqttPublisherTest, TheDiscoveryOfEveryLabelIsOneHomeAssistantTakes) {
  ASSERT_TRUE(Broker.Start());
  struct TCase {
    const char* Line;
    const char* Node;        // the device's id and the topics' node level
    const char* LastCaller;  // the sensor's default entity id
  } cases[] = {
      {"-", "kalmir_-", "sensor.kalmir_last_caller"},
      {"HOME", "kalmir_HOME", "sensor.kalmir_home_last_caller"},
      {"a_b", "kalmir_a__b", "sensor.kalmir_a_5f_b_last_caller"},
      {"a/b", "kalmir_a_2fb", "sensor.kalmir_a_2f_b_last_caller"},
      {"a+b", "kalmir_a_2bb", "sensor.kalmir_a_2b_b_last_caller"},
      {"Дача", "kalmir__d0_94_d0_b0_d1_87_d0_b0",
       "sensor.kalmir_d0_94_d0_b0_d1_87_d0_b0_last_caller"},
      {"Даче", "kalmir__d0_94_d0_b0_d1_87_d0_b5",
       "sensor.kalmir_d0_94_d0_b0_d1_87_d0_b5_last_caller"},
  };
  std::vector<std::unique_ptr<TMqttPublisher>> publishers;
  for (const auto& c : cases) {
    TOutletConfig config;
    config.Line = c.Line;
    TMqttOptions options = Options();
    options.Line = c.Line;
    options.Topic = MqttTopicOf(config);
    publishers.push_back(MakePublisher(options));
    publishers.back()->Start();
  }
  const std::size_t want = std::size(cases) * 3;
  {
    TSubscriber first(Broker.Port(), {"homeassistant/#"});
    ASSERT_TRUE(Pump(&first, [&] { return first.Got.size() >= want; }));
  }
  TSubscriber ha(Broker.Port(), {"homeassistant/#"});  // finds what is retained
  ASSERT_TRUE(Pump(&ha, [&] { return ha.Got.size() >= want; }));

  // Home Assistant's own rules: <prefix>/<component>/<node_id>/<object_id>/config, and
  // domain.object_id of lower-case letters, digits and single '_' inside.
  const std::regex topicForm(
      "homeassistant/(sensor|event)/([a-zA-Z0-9_-]+)/([a-zA-Z0-9_-]+)/config");
  const std::regex entityForm("(?!.*__)(?!_)[0-9a-z_]*[0-9a-z]\\.(?!_)[0-9a-z_]*[0-9a-z]");
  std::set<std::string> uniqueIds, entityIds, stateTopics, devices;
  for (const auto& m : ha.Got) {
    SCOPED_TRACE(m.Topic);
    EXPECT_TRUE(m.Retained);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(m.Topic, parts, topicForm));
    const auto entry = nlohmann::json::parse(m.Payload, nullptr, false);
    ASSERT_TRUE(entry.is_object()) << m.Payload;
    EXPECT_FALSE(entry.contains("object_id"));
    const std::string entityId = entry.value("default_entity_id", "");
    EXPECT_TRUE(std::regex_match(entityId, entityForm)) << entityId;
    EXPECT_TRUE(entityId.starts_with(parts[1].str() + ".")) << entityId;
    EXPECT_TRUE(uniqueIds.insert(entry.value("unique_id", "")).second);
    EXPECT_TRUE(entityIds.insert(entityId).second);
    stateTopics.insert(entry.value("state_topic", ""));
    EXPECT_EQ(entry["origin"], (nlohmann::json{{"name", "kalmir"}, {"sw_version", "1.2"}}));
    const auto& device = entry["device"];
    ASSERT_TRUE(device.is_object());
    EXPECT_EQ(device["identifiers"][0], parts[2].str());
    devices.insert(parts[2].str());
    const std::string availability = entry.value("availability_topic", "");
    EXPECT_TRUE(availability.ends_with("/status"));
    EXPECT_EQ(availability.find_first_of("+#"), std::string::npos);
    const std::string object = parts[3];
    if (parts[1] == "event") {
      EXPECT_EQ(object, "call");
      EXPECT_EQ(entry["event_types"], (nlohmann::json{"call", "late_call"}));
      EXPECT_TRUE(entry.value("state_topic", "").ends_with("/call"));
      EXPECT_NE(entry.value("value_template", "").find("event_type"), std::string::npos);
    } else if (object == "last_call_time") {
      EXPECT_EQ(entry.value("device_class", ""), "timestamp");
      EXPECT_TRUE(entry.value("state_topic", "").ends_with("/last_call"));
    } else {
      EXPECT_EQ(object, "last_caller");
    }
  }
  EXPECT_EQ(uniqueIds.size(), want);
  EXPECT_EQ(devices.size(), std::size(cases));
  EXPECT_EQ(stateTopics.size(), 2 * std::size(cases));  // call and last_call, each line its own
  for (const auto& c : cases) {
    const auto config =
        ha.On("homeassistant/sensor/" + std::string(c.Node) + "/last_caller/config");
    ASSERT_EQ(config.size(), 1u) << c.Line;
    const auto entry = nlohmann::json::parse(config[0].Payload);
    EXPECT_EQ(entry["default_entity_id"], c.LastCaller);
    EXPECT_EQ(entry["device"]["name"], std::string("kalmir ") + c.Line);
  }
}

// A call's moment goes out with the offset its zone has on that day, for readers elsewhere.
TEST_F(MqttPublisherTest, ACallCarriesItsMomentWithTheZonesOffset) {
  ASSERT_TRUE(Broker.Start());
  auto publisher = MakePublisher(Options());
  TSubscriber live(Broker.Port(), {"test/kalmir/call"});
  publisher->Start();
  ASSERT_TRUE(Pump(&live, [&] { return publisher->Connected(); }));
  struct TCase {
    const char* Zone;
    const char* Date;
    const char* Time;
    const char* Timestamp;
  } cases[] = {
      {"MSK-3", "24.12", "10:31", "\"2024-12-24T10:31:00+03:00\""},
      {"UTC0", "24.12", " 9:05", "\"2024-12-24T09:05:00+00:00\""},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "01.07", "09:05", "\"2024-07-01T09:05:00+02:00\""},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "01.02", "09:05", "\"2024-02-01T09:05:00+01:00\""},
      {"<-0330>3:30", "24.12", "23:59", "\"2024-12-24T23:59:00-03:30\""},
      {"MSK-3", "31.02", "10:31", "null"},
      {"MSK-3", "24.12", "25:00", "null"},
  };
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  for (const auto& c : cases) {
    setenv("TZ", c.Zone, 1);
    tzset();
    TOutletCall call;
    call.Number = "1234567";
    call.Date = c.Date;
    call.Time = c.Time;
    call.Today = {2024, 12, 25};
    publisher->NewCall(call);
  }
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_TRUE(Pump(&live, [&] { return live.Got.size() == std::size(cases); }));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto entry = nlohmann::json::parse(live.Got[i].Payload);
    EXPECT_EQ(entry["timestamp"].dump(), cases[i].Timestamp) << live.Got[i].Payload;
    EXPECT_TRUE(entry.contains("datetime"));  // the old key stays as it was
    EXPECT_EQ(entry["late"], false);
  }
}

TEST(MqttNodeIdTest, EveryLabelHasAnIdOfItsOwnAndPlainLabelsKeepTheirs) {
  EXPECT_EQ(MqttNodeId("-"), "kalmir_-");
  EXPECT_EQ(MqttNodeId("HOME2"), "kalmir_HOME2");
  EXPECT_EQ(MqttNodeId("dacha-2"), "kalmir_dacha-2");
  EXPECT_EQ(MqttNodeId("HOME_2"), "kalmir_HOME__2");
  EXPECT_EQ(MqttNodeId("a/b+#c d"), "kalmir_a_2fb_2b_23c_20d");
  EXPECT_NE(MqttNodeId("Дача"), MqttNodeId("Даче"));
}

}  // namespace
}  // namespace kalmir
