/*
 * Checks the status exchange from the wire line up to the command's output and exit code. The
 * format tests take FormatStatus and ParseStatus as a pair, with Busy as the full sample and
 * ExpectSame as the comparison. The tests on ServiceStatusShown fix the time zone and compare the
 * summary and the JSON with exact text. Those on ServiceStatusAsked run ShowServiceStatus against
 * a real listener, a scripted peer or no listener at all, with the answering side on a second
 * thread.
 */
#include "service/service_status.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/files/testing_support.h"
#include "platform/runtime/exit_codes.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;

// A status with every outlet on and texts that hold spaces and a percent sign, so the escaping is
// exercised too. Pid and Version are left unset because the status line has no keys for them;
// tests that need them fill them in. The fetch lies 600 seconds after the start.
TServiceStatus Busy() {
  TServiceStatus s;
  s.Device = "/dev/serial/by-id/usb-FTDI port";
  s.PortOpen = true;
  s.Since = 1767420000;
  s.FetchAt = 1767420600;
  s.Fetch = {TDownloadOutcome::Decoded, 2};
  s.Line = "office 50%";
  s.Ncid = "127.0.0.1:3333";
  s.NcidListening = true;
  s.NcidClients = 4;
  s.Mqtt = "mqtt://broker:1883";
  s.MqttConnected = true;
  s.MqttQueued = 7;
  s.Hook = "/usr/local/bin/on call";
  return s;
}

// Leaves out Pid and Version, which do not travel in the status line. A new field of the line
// needs its comparison here, or a loss on the way back goes unnoticed.
void ExpectSame(const TServiceStatus& a, const TServiceStatus& b) {
  EXPECT_EQ(a.Device, b.Device);
  EXPECT_EQ(a.PortOpen, b.PortOpen);
  EXPECT_EQ(a.Since, b.Since);
  EXPECT_EQ(a.FetchAt, b.FetchAt);
  EXPECT_EQ(a.Fetch.Outcome, b.Fetch.Outcome);
  EXPECT_EQ(a.Fetch.NewCalls, b.Fetch.NewCalls);
  EXPECT_EQ(a.Line, b.Line);
  EXPECT_EQ(a.Ncid, b.Ncid);
  EXPECT_EQ(a.NcidListening, b.NcidListening);
  EXPECT_EQ(a.NcidClients, b.NcidClients);
  EXPECT_EQ(a.Mqtt, b.Mqtt);
  EXPECT_EQ(a.MqttConnected, b.MqttConnected);
  EXPECT_EQ(a.MqttQueued, b.MqttQueued);
  EXPECT_EQ(a.Hook, b.Hook);
}

TEST(ServiceStatusFormat, AnswerLineCarriesEveryFieldBack) {
  const std::string line = FormatStatus(Busy());
  EXPECT_EQ(line,
            "status port=open device=/dev/serial/by-id/usb-FTDI%20port since=1767420000 "
            "fetch=1767420600 result=decoded new=2 line=office%2050%25 ncid=127.0.0.1:3333 "
            "ncid_clients=4 mqtt=mqtt://broker:1883 mqtt_state=connected mqtt_queued=7 "
            "hook=/usr/local/bin/on%20call");
  // The line has no key for NcidListening, yet the comparison includes it, so parsing has to bring
  // it back from the ncid keys that are there.
  const std::optional<TServiceStatus> back = ParseStatus(line);
  ASSERT_TRUE(back);
  ExpectSame(*back, Busy());

  TServiceStatus idle;
  idle.Since = 5;
  // FetchAt is still 0 here, so this outcome must not show up in the line; once FetchAt is 6, the
  // same outcome has to survive the round trip.
  idle.Fetch = {TDownloadOutcome::SumFailed, 0};
  EXPECT_EQ(FormatStatus(idle), "status port=waiting since=5 line=");
  idle.FetchAt = 6;
  const std::optional<TServiceStatus> failed = ParseStatus(FormatStatus(idle));
  ASSERT_TRUE(failed);
  ExpectSame(*failed, idle);
}

// The escape byte and the line feed in the device each come back as a question mark, so a device
// name can neither end the line early nor drive a terminal. The 5000 characters of Line are cut to
// kMaxStatusValue, and the line as a whole stays within kMaxStatusLine.
TEST(ServiceStatusFormat, TextsFromFilesAndDevicesComeCleanAndBounded) {
  TServiceStatus s;
  s.Device = "/dev/x\x1b[2J\ny";
  s.Line = std::string(5000, 'L');
  const std::string line = FormatStatus(s);
  EXPECT_EQ(line.find_first_of("\x1b\n\r"), std::string::npos) << line;
  EXPECT_LE(line.size(), kMaxStatusLine);
  const std::optional<TServiceStatus> back = ParseStatus(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Device, "/dev/x?[2J?y");
  EXPECT_EQ(back->Line, std::string(kMaxStatusValue, 'L'));
  // A peer that escapes a control character itself still gets it shown harmless.
  const std::optional<TServiceStatus> sly =
      ParseStatus("status port=open since=1 device=a\x07%20b");
  ASSERT_TRUE(sly);
  EXPECT_EQ(sly->Device, "a? b");
}

// Each case differs from a good line in one respect, so a failure names the rule that was lost.
// The last one has twenty digits, more than a 64-bit number can hold.
TEST(ServiceStatusFormat, WhatIsNoStatusIsRefused) {
  const char* const kCases[] = {
      "",
      "error unknown request",
      "statusport=open since=1",
      "status since=1",                    // no port
      "status port=open",                  // no since
      "status port=ajar since=1",          // an unknown port state
      "status port=open since=-1",         // not a number
      "status port=open since=1 garbage",  // no key=value
      "status port=open since=1 =x",       // no key
      "status port=open since=1 fetch=2",  // a fetch without its result
      "status port=open since=1 fetch=2 result=maybe",
      "status port=open since=1 ncid_clients=many",
      "status port=open since=99999999999999999999",
  };
  for (const char* line : kCases) EXPECT_FALSE(ParseStatus(line)) << line;
  EXPECT_TRUE(ParseStatus("status port=open since=1 color=blue")) << "an unknown key is skipped";
  // The unknown key x would be skipped as above, so it is the length alone that gets this line
  // refused.
  EXPECT_FALSE(ParseStatus("status port=open since=1 x=" + std::string(kMaxStatusLine, 'x')));
}

// Runs each test in a zone three hours ahead of UTC and puts the old zone back, since TZ belongs
// to the whole process and other tests share it.
class ServiceStatusShown : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied because the setenv below may invalidate the pointer from getenv. HadTz keeps an unset
    // TZ apart from one set to an empty text.
    OldTz = tz ? tz : "";
    HadTz = tz != nullptr;
    // POSIX counts offsets westward, so UTC-3 means +03:00. tzset is called because localtime_r is
    // not required to read a changed TZ.
    setenv("TZ", "UTC-3", 1);
    tzset();
  }
  void TearDown() override {
    if (HadTz)
      setenv("TZ", OldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string OldTz;
  bool HadTz = false;
};

TEST_F(ServiceStatusShown, SummaryForAPerson) {
  TServiceStatus s = Busy();
  s.Pid = 4242;
  s.Version = "1.2.3";
  // Now is 90 seconds after the fetch and 690 after the start: 90 is below 120 and stays in
  // seconds, 690 / 60 rounds down to 11 minutes. 1767420000 is 06:00 UTC, shown as 09:00 in this
  // zone.
  EXPECT_EQ(StatusText(s, "/var/lib/kalmir", 1767420600 + 90),
            "kalmir serve runs in /var/lib/kalmir (PID 4242, version 1.2.3)\n"
            "  device:       /dev/serial/by-id/usb-FTDI port, open\n"
            "  since:        2026-01-03 09:00:00 (11 min ago)\n"
            "  last fetch:   2026-01-03 09:10:00 (90 s ago), decoded, 2 new calls\n"
            "  line:         office 50%\n"
            "  NCID feed:    127.0.0.1:3333, 4 clients\n"
            "  MQTT:         mqtt://broker:1883, connected, 7 calls held\n"
            "  on-call hook: /usr/local/bin/on call\n");
  TServiceStatus idle;
  idle.Pid = 7;
  idle.Since = 1767420000;
  idle.Ncid = "127.0.0.1:3333";
  idle.Mqtt = "mqtts://b:8883";
  // Three days is past the two-day limit, so the age is given in days. The outlets have addresses
  // but no connection, and the version is empty.
  const std::string text = StatusText(idle, "d", 1767420000 + 3 * 86400);
  EXPECT_NE(text.find("  device:       none, waiting for it\n"), std::string::npos) << text;
  EXPECT_NE(text.find("(3 days ago)"), std::string::npos) << text;
  EXPECT_NE(text.find("  last fetch:   none yet\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  NCID feed:    127.0.0.1:3333, not listening"), std::string::npos) << text;
  EXPECT_NE(text.find("  MQTT:         mqtts://b:8883, not connected\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  on-call hook: off\n"), std::string::npos) << text;
}

TEST_F(ServiceStatusShown, JsonForScripts) {
  TServiceStatus s = Busy();
  s.Pid = 4242;
  s.Version = "1.2.3";
  // Compares the whole text, so key order, the lack of spaces and the closing LF are all held
  // fixed for scripts.
  EXPECT_EQ(StatusJson(s, "/d"),
            "{\"running\":true,\"pid\":4242,\"version\":\"1.2.3\",\"folder\":\"/d\","
            "\"device\":\"/dev/serial/by-id/usb-FTDI port\",\"port\":\"open\","
            "\"since\":\"2026-01-03T09:00:00+03:00\",\"line\":\"office 50%\","
            "\"last_fetch\":{\"at\":\"2026-01-03T09:10:00+03:00\",\"result\":\"decoded\","
            "\"new_calls\":2},\"outlets\":{\"ncid\":{\"address\":\"127.0.0.1:3333\","
            "\"listening\":true,\"clients\":4},\"mqtt\":{\"broker\":\"mqtt://broker:1883\","
            "\"connected\":true,\"queued\":7},\"hook\":{\"program\":\"/usr/local/bin/on "
            "call\"}}}\n");
  TServiceStatus idle;
  idle.Since = 1767420000;
  const std::string json = StatusJson(idle, "/d");
  EXPECT_NE(json.find("\"device\":null,\"port\":\"waiting\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"last_fetch\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"ncid\":null,\"mqtt\":null,\"hook\":null}"), std::string::npos) << json;
}

// Over a real socket in the test's folder: the listener on a loop of its own thread, the
// command in the test's.
class ServiceStatusAsked : public platform::fixtures::TTempDirTest {
 protected:
  // Done has to be set before the join, or the loop's thread would never end. Only after that join
  // is the listener destroyed, so the loop cannot call into it meanwhile. Fake is joined too, and
  // its thread ends only once a client has connected.
  void TearDown() override {
    Done = true;
    if (Runner.joinable()) Runner.join();
    Listener.reset();
    if (Fake.joinable()) Fake.join();
    TTempDirTest::TearDown();
  }
  // Start is called before the thread exists, so the socket is there when the test asks and the
  // loop is not yet in use by two threads.
  void StartListener() {
    Listener = std::make_unique<TServiceListener>(
        Loop, "9.9.9", [] { return std::string("/dev/ttyUSB0"); },
        [] {
          return TFetchResult{TDownloadOutcome::Decoded, 1};
        },
        [](std::string_view) {});
    Listener->SetStatus([] {
      TServiceStatus s = Busy();
      s.Pid = 1;  // the answer's PID is never the one shown
      return s;
    });
    ASSERT_TRUE(Listener->Start());
    // Done is looked at between rounds, so RunOnce has to return even when nobody connects.
    Runner = std::thread([this] {
      while (!Done) Loop.RunOnce(20);
    });
  }
  // Something on kalmir.sock that says each of lines, then closes.
  void StartFake(std::vector<std::string> lines) {
    // The socket is bound and listening before the thread starts, so a client can connect as soon
    // as this returns. The relative name puts it in the working directory.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "kalmir.sock");
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    Fake = std::thread([fd, lines] {
      const int client = accept(fd, nullptr, nullptr);
      for (const std::string& line : lines) {
        [[maybe_unused]] ssize_t n = write(client, line.data(), line.size());
        char buf[64];
        // Waits for the client to send something or close before the next line goes out, which
        // makes the second line an answer to the request. After the last line it keeps the
        // connection open until the client has reacted.
        n = read(client, buf, sizeof buf);
      }
      close(client);
      close(fd);
    });
  }
  int Show(bool json, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int code = ShowServiceStatus(Dir, json, o, e);
    out = o.str();
    err = e.str();
    return code;
  }

  // Loop is declared before Listener, which was built on it, so it is destroyed after it. Done is
  // atomic because the test's thread writes it while Runner reads it.
  platform::TEventLoop Loop;
  std::unique_ptr<TServiceListener> Listener;
  std::thread Runner, Fake;
  std::atomic<bool> Done{false};
};

TEST_F(ServiceStatusAsked, TheServiceAnswersFromItsState) {
  StartListener();
  // Asks directly first, to see the parsed reply, then through the command, to see the same state
  // as JSON. The process asks itself here, so the PID shown must be its own and not the 1 that the
  // status callback sets.
  const TStatusReply reply = AskServiceStatus();
  ASSERT_EQ(reply.Outcome, TStatusAsk::Answered);
  ExpectSame(reply.Status, Busy());
  EXPECT_EQ(reply.Status.Pid, getpid());
  EXPECT_EQ(reply.Status.Version, "9.9.9");
  std::string out, err;
  EXPECT_EQ(Show(true, out, err), 0);
  EXPECT_NE(out.find("\"pid\":" + std::to_string(getpid())), std::string::npos) << out;
  EXPECT_EQ(err, "");
}

TEST_F(ServiceStatusAsked, NoServiceIsExitThreeAndAStaleSocketGoes) {
  std::string out, err;
  EXPECT_EQ(Show(false, out, err), platform::kExitNoService);
  EXPECT_EQ(out.find("no service runs in "), 0u) << out;
  // What a killed service leaves: bound, nobody listening.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "kalmir.sock");
  // Binding succeeds only while no file has this name. Closing the descriptor leaves the file in
  // the folder, and a connection to it is then refused.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  EXPECT_EQ(Show(true, out, err), platform::kExitNoService);
  EXPECT_NE(out.find("{\"running\":false,"), std::string::npos) << out;
  // Asking removes the dead socket file as well as reporting that no service runs.
  EXPECT_FALSE(platform::fixtures::FileExists("kalmir.sock"));
}

TEST_F(ServiceStatusAsked, APeerThatSpeaksSomethingElseIsAClearError) {
  struct TCase {
    std::vector<std::string> Lines;
    int Code;
    const char* Said;
  };
  // The first peer opens with a foreign greeting, the second greets properly but rejects the
  // request, and the third greets and then closes without an answer. Only the last counts as no
  // answer; the other two are protocol errors that quote the peer, with the escape byte shown as a
  // question mark.
  const TCase kCases[] = {
      {{"HTTP/1.0 200 OK\x1b[2J\n"}, platform::kExitProtocol, "it said: HTTP/1.0 200 OK?[2J"},
      {{"kalmir-serve 1 0.9 /dev/ttyS0\n", "error unknown request\n"},
       platform::kExitProtocol,
       "it said: error unknown request"},
      {{"kalmir-serve 1 0.9 /dev/ttyS0\n"}, platform::kExitUnavailable, "did not answer"},
  };
  for (const TCase& c : kCases) {
    StartFake(c.Lines);
    std::string out, err;
    EXPECT_EQ(Show(false, out, err), c.Code) << c.Said;
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(c.Said), std::string::npos) << err;
    // The join comes first because assigning a new thread to one still joinable ends the program,
    // and the unlink because the next bind fails while the name exists.
    Fake.join();
    unlink("kalmir.sock");
  }
}

}  // namespace
}  // namespace kalmir
