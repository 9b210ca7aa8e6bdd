#include "outlets/outlet_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/files/testing_support.h"
#include "platform/files/testing_trust.h"
#include "platform/files/trusted_file.h"

namespace kalmir {
namespace {

TEST(OutletConfigTest, AMissingFileGivesTheDefaults) {
  const TConfigRead read = ReadOutletConfig("/nonexistent-kalmir-dir/kalmir.conf");
  ASSERT_TRUE(read) << read.Error().Text();
  const TOutletConfig& c = *read;
  EXPECT_FALSE(c.Ncid);
  EXPECT_EQ(c.NcidLog, 500);
  EXPECT_EQ(c.NcidMaxClients, 64);
  EXPECT_FALSE(c.Mqtt);
  EXPECT_EQ(c.MqttTopic, "kalmir");
  EXPECT_EQ(c.MqttQueue, 1000);
  EXPECT_EQ(c.OnCall, "");
  EXPECT_EQ(c.Line, "-");
}

TEST(OutletConfigTest, TheExampleFileIsValid) {
  const TConfigRead read = ReadOutletConfig(KALMIR_CONF_EXAMPLE);
  ASSERT_TRUE(read) << read.Error().Text();
  EXPECT_EQ(read->Ncid, (TListenAddress{"127.0.0.1", 3333}));
  EXPECT_EQ(read->Mqtt, (TBrokerUrl{false, "127.0.0.1", 1883}));
}

TEST(OutletConfigTest, AFullFileWithCommentsAndBlankLines) {
  const TConfigRead read = ParseOutletConfig(
      "# the outlets\n"
      "ncid = [::1]:3334\n"
      "\n"
      "; numbers\n"
      "ncid_log=20\r\n"
      "ncid_max_clients = 3\n"
      "ncid_allow = 127.0.0.1 192.168.1.0/24 ::1\n"
      "mqtt = mqtts://broker.lan\n"
      "mqtt_topic = home/phone\n"
      "mqtt_queue = 7\n"
      "on_call = /usr/local/bin/on-call\n"
      "line = HOME\n",
      "kalmir.conf");
  ASSERT_TRUE(read) << read.Error().Text();
  const TOutletConfig& c = *read;
  EXPECT_EQ(c.Ncid, (TListenAddress{"::1", 3334}));
  EXPECT_EQ(c.NcidLog, 20);
  EXPECT_EQ(c.NcidMaxClients, 3);
  EXPECT_EQ(c.NcidAllow.size(), 3u);
  EXPECT_EQ(c.Mqtt, (TBrokerUrl{true, "broker.lan", 8883}));
  EXPECT_EQ(c.MqttTopic, "home/phone");
  EXPECT_EQ(c.MqttQueue, 7);
  EXPECT_EQ(c.OnCall, "/usr/local/bin/on-call");
  EXPECT_EQ(c.Line, "HOME");
}

// Without mqtt_topic every line has topics of its own, the line "-" those it always had; a
// given mqtt_topic stands as it is, whatever the line.
TEST(OutletConfigTest, TheMqttTopicIsTheLinesOwnUnlessItIsGiven) {
  struct TCase {
    TConfigOverrides Keys;
    const char* Topic;
  } cases[] = {
      {{}, "kalmir"},
      {{{"line", "dacha"}}, "kalmir/line/dacha"},
      {{{"line", "a/b+c"}}, "kalmir/line/a_2fb_2bc"},
      {{{"line", "Дача"}}, "kalmir/line/_d0_94_d0_b0_d1_87_d0_b0"},
      {{{"line", "dacha"}, {"mqtt_topic", "kalmir"}}, "kalmir"},
      {{{"mqtt_topic", "home/phone"}}, "home/phone"},
  };
  for (const auto& c : cases) {
    TOutletConfig config;
    ASSERT_TRUE(ApplyOutletOverrides(config, c.Keys));
    EXPECT_EQ(MqttTopicOf(config), c.Topic) << ::testing::PrintToString(c.Keys);
  }
}

// A unit on a serial port unless the file says there is none.
TEST(OutletConfigTest, TheUnitIsSerialUnlessTheFileSaysNone) {
  struct TCase {
    const char* Text;
    TUnitKind Unit;
  } cases[] = {
      {"", TUnitKind::Serial},
      {"line = dacha", TUnitKind::Serial},
      {"unit = serial", TUnitKind::Serial},
      {"unit = none", TUnitKind::None},
      {"unit=none\r\n", TUnitKind::None},
      {"# a collector's line\nline = dacha\nunit = none ; its calls come over MQTT\n",
       TUnitKind::None},
  };
  for (const auto& c : cases) {
    const TConfigRead read = ParseOutletConfig(c.Text, "kalmir.conf");
    ASSERT_TRUE(read) << c.Text << ": " << read.Error().Text();
    EXPECT_EQ(read->Unit, c.Unit) << c.Text;
  }
  EXPECT_EQ(TOutletConfig{}.Unit, TUnitKind::Serial);
}

// The values the parts of a value accept, and what they become.
TEST(OutletConfigTest, AddressesAndUrls) {
  struct TCase {
    const char* Text;
    TListenAddress Expected;
  } listens[] = {
      {"ncid = 127.0.0.1:3333", {"127.0.0.1", 3333}}, {"ncid = 3333", {"127.0.0.1", 3333}},
      {"ncid = localhost:4000", {"127.0.0.1", 4000}}, {"ncid = [::1]:3333", {"::1", 3333}},
      {"ncid = 0.0.0.0:3333", {"0.0.0.0", 3333}},
  };
  for (const auto& c : listens) {
    const TConfigRead read = ParseOutletConfig(c.Text, "kalmir.conf");
    ASSERT_TRUE(read) << c.Text << ": " << read.Error().Text();
    EXPECT_EQ(read->Ncid, c.Expected) << c.Text;
  }
  struct TUrlCase {
    const char* Text;
    TBrokerUrl Expected;
  } urls[] = {
      {"mqtt = mqtt://localhost", {false, "localhost", 1883}},
      {"mqtt = mqtt://10.0.0.2:1884/", {false, "10.0.0.2", 1884}},
      {"mqtt = mqtts://[fd00::1]", {true, "fd00::1", 8883}},
      {"mqtt = mqtts://broker.example:9883", {true, "broker.example", 9883}},
  };
  for (const auto& c : urls) {
    const TConfigRead read = ParseOutletConfig(c.Text, "kalmir.conf");
    ASSERT_TRUE(read) << c.Text << ": " << read.Error().Text();
    EXPECT_EQ(read->Mqtt, c.Expected) << c.Text;
  }
  EXPECT_EQ((TListenAddress{"::1", 3333}).Text(), "[::1]:3333");
  EXPECT_EQ((TBrokerUrl{true, "fd00::1", 8883}).Text(), "mqtts://[fd00::1]:8883");
}

// Each bad file gives exactly this one line.
TEST(OutletConfigTest, EveryBadValueIsOneErrorNamingFileLineAndKey) {
  struct TCase {
    const char* Text;
    const char* Error;
  } cases[] = {
      {"colour = blue",
       "k.conf:1: colour: unknown key; the keys are ncid, ncid_log, ncid_max_clients, "
       "ncid_allow, mqtt, mqtt_user, mqtt_password_file, mqtt_topic, mqtt_queue, on_call, line, "
       "http, http_max_clients, http_user, http_password_file, http_cert, http_key, "
       "collect_max_lines, unit"},
      {"unit = usb",
       "k.conf:1: unit: \"usb\" is no kind of unit; write serial (a unit on the settings' COM "
       "port) or none (no unit: the calls come from elsewhere)"},
      {"unit =",
       "k.conf:1: unit: \"\" is no kind of unit; write serial (a unit on the settings' COM "
       "port) or none (no unit: the calls come from elsewhere)"},
      {"unit = None",
       "k.conf:1: unit: \"None\" is no kind of unit; write serial (a unit on the settings' COM "
       "port) or none (no unit: the calls come from elsewhere)"},
      {"unit = none\nunit = serial",
       "k.conf:2: unit: given again (first on line 1); give each key once, its value on one "
       "line"},
      {"collect_max_lines = 0",
       "k.conf:1: collect_max_lines: \"0\" is out of range; write a whole number from 1 to 100000"},
      {"ncid_allow = 127.0.0.1 lan",
       "k.conf:1: ncid_allow: \"lan\" is not an address or network; write for example "
       "192.168.1.0/24 or ::1"},
      {"\n\nncid = somewhere:3333",
       "k.conf:3: ncid: \"somewhere\" is not an IP address; write an IPv4 address, [an IPv6 "
       "address] or localhost"},
      {"ncid = 127.0.0.1:99999",
       "k.conf:1: ncid: port \"99999\" is not a port number from 1 to 65535"},
      {"ncid = 127.0.0.1:", "k.conf:1: ncid: \"127.0.0.1:\" has no port after ':'"},
      {"ncid = ::1:3333",
       "k.conf:1: ncid: \"::1:3333\" looks like an IPv6 address; put it in brackets: "
       "[address]:port"},
      {"ncid = [::1]", "k.conf:1: ncid: \"[::1]\" has no port; write [address]:port"},
      {"ncid = [::1:3333", "k.conf:1: ncid: \"[::1:3333\" has no ']' after the IPv6 address"},
      {"ncid = [127.0.0.1]:3333",
       "k.conf:1: ncid: \"127.0.0.1\" is not an IP address; write an IPv4 address, [an IPv6 "
       "address] or localhost"},
      {"ncid_log = many",
       "k.conf:1: ncid_log: \"many\" is not a number; write a whole number from 0 to 32767"},
      {"ncid_log = -1",
       "k.conf:1: ncid_log: \"-1\" is out of range; write a whole number from 0 to 32767"},
      {"ncid_log = 12x",
       "k.conf:1: ncid_log: \"12x\" is not a number; write a whole number from 0 to 32767"},
      {"ncid_max_clients = 0",
       "k.conf:1: ncid_max_clients: \"0\" is out of range; write a whole number from 1 to 4096"},
      {"ncid_max_clients = 99999999999",
       "k.conf:1: ncid_max_clients: \"99999999999\" is out of range; write a whole number from 1 "
       "to 4096"},
      {"mqtt = http://broker",
       "k.conf:1: mqtt: \"http://broker\" is not a broker URL; write mqtt://host:port or "
       "mqtts://host:port"},
      {"mqtt = mqtt://user:secret@broker",
       "k.conf:1: mqtt: the URL holds a user or password; use mqtt_user and mqtt_password_file "
       "instead"},
      {"mqtt = mqtt://broker/topic",
       "k.conf:1: mqtt: \"mqtt://broker/topic\" has a path; the "
       "topic goes in mqtt_topic"},
      {"mqtt = mqtt://bro ker",
       "k.conf:1: mqtt: \"mqtt://bro ker\" has no valid host name or address"},
      {"mqtt = mqtt://broker:0", "k.conf:1: mqtt: port \"0\" is not a port number from 1 to 65535"},
      {"mqtt_topic = a/#",
       "k.conf:1: mqtt_topic: \"a/#\" holds '+', '#' or a control character, which a topic cannot"},
      {"mqtt_topic = /kalmir",
       "k.conf:1: mqtt_topic: \"/kalmir\" starts with '/' or '$' or ends with '/'; write it as "
       "a/b"},
      {"mqtt_topic =",
       "k.conf:1: mqtt_topic: the topic is empty; leave the key out for the default \"kalmir\""},
      {"mqtt_queue = 0",
       "k.conf:1: mqtt_queue: \"0\" is out of range; write a whole number from 1 to 100000"},
      {"on_call = hooks/run.sh",
       "k.conf:1: on_call: \"hooks/run.sh\" is not an absolute path; write the program's full "
       "path (/...)"},
      {"line = a*b",
       "k.conf:1: line: \"a*b\" is no line label; write 1 to 32 characters without '*'"},
      {"line =", "k.conf:1: line: \"\" is no line label; write 1 to 32 characters without '*'"},
      {"mqtt_password_file = /nonexistent-kalmir/pw",
       "k.conf:1: mqtt_password_file: cannot read \"/nonexistent-kalmir/pw\": No such file or "
       "directory"},
      {"line = A\nline = B",
       "k.conf:2: line: given again (first on line 1); give each key once, its value on one line"},
      {"line = A\n   continued",
       "k.conf:2: line: given again (first on line 1); give each key once, its value on one line"},
      {"[outlets]\nline = A",
       "k.conf:1: \"[outlets]\" is a section line; kalmir.conf has none, remove the line"},
      {"line = A\n  [mqtt] \r\n",
       "k.conf:2: \"[mqtt]\" is a section line; kalmir.conf has none, remove the line"},
      {"ncid = 3333\njust words\n",
       "k.conf:2: not a key = value line (a comment starts with # or ;)"},
      {"ncid = 3333\n[broken\n", "k.conf:2: not a key = value line (a comment starts with # or ;)"},
      {"line = x\nmqtt_user = a\x01b",
       "k.conf:2: mqtt_user: the user name holds a control character"},
      {"http = 0.0.0.0:8080",
       "k.conf:1: http: 0.0.0.0:8080 is reachable from other machines; set http_user and "
       "http_password_file, or listen on 127.0.0.1"},
      {"http = [::]:8080\nline = x",
       "k.conf:1: http: [::]:8080 is reachable from other machines; set http_user and "
       "http_password_file, or listen on 127.0.0.1"},
      {"http = 8080\nhttp_user = anna",
       "k.conf:2: http_user: the page's login needs both http_user and http_password_file"},
      {"http = 8080\nhttp_cert = c.pem",
       "k.conf:2: http_cert: TLS needs both http_cert and http_key"},
      {"http_user = a:b",
       "k.conf:1: http_user: \"a:b\" is no user name; write up to 64 "
       "characters without ':'"},
      {"http_max_clients = 1001",
       "k.conf:1: http_max_clients: \"1001\" is out of range; write a whole number from 1 to "
       "1000"},
      {"http = somewhere:80",
       "k.conf:1: http: \"somewhere\" is not an IP address; write an IPv4 address, [an IPv6 "
       "address] or localhost"},
  };
  for (const auto& c : cases) {
    const TConfigRead read = ParseOutletConfig(c.Text, "k.conf");
    ASSERT_FALSE(read) << c.Text;
    EXPECT_EQ(read.Error().Text(), c.Error) << c.Text;
  }
}

TEST(OutletConfigTest, ALineTooLongForTheReaderIsAnErrorNotTwoLines) {
  const std::string text = "line = A\non_call = /" + std::string(400, 'x') + "\n";
  const TConfigRead read = ParseOutletConfig(text, "k.conf");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.Error().Line, 2);
  EXPECT_NE(read.Error().Problem.find("longer than"), std::string::npos) << read.Error().Text();
}

// Files beside the configuration, in a folder of the test's own.
class OutletConfigFileTest : public platform::fixtures::TTempDirTest {
 protected:
  void Write(const std::string& name, const std::string& text) const {
    platform::fixtures::WriteFileBytes(Dir + "/" + name, text);
  }
};

TEST_F(OutletConfigFileTest, ThePasswordComesFromItsFileBesideTheConfigAndNeverIntoAnError) {
  Write("mqtt.pw", "s3cret\r\nsecond line ignored\n");
  Write("kalmir.conf",
        "mqtt = mqtt://127.0.0.1\nmqtt_user = kalmir\nmqtt_password_file = mqtt.pw\n");
  const TConfigRead read = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_TRUE(read) << read.Error().Text();
  EXPECT_EQ(read->MqttPassword, "s3cret");
  EXPECT_EQ(read->MqttPasswordFile, Dir + "/mqtt.pw");

  Write("kalmir.conf", "mqtt_password_file = mqtt.pw\n");
  const TConfigRead noUser = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_FALSE(noUser);
  EXPECT_EQ(noUser.Error().Text(), Dir +
                                       "/kalmir.conf:1: mqtt_password_file: a password "
                                       "needs a user name; set mqtt_user as well");
  EXPECT_EQ(noUser.Error().Text().find("s3cret"), std::string::npos);

  Write("empty.pw", "\n");
  Write("kalmir.conf", "mqtt_user = u\nmqtt_password_file = empty.pw\n");
  const TConfigRead empty = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.Error().Text(), Dir + "/kalmir.conf:2: mqtt_password_file: \"" + Dir +
                                      "/empty.pw\" holds no password on its first line");
}

TEST_F(OutletConfigFileTest, ThePageOnTheNetworkTakesALoginWhoseHashComesFromItsFile) {
  Write("web.pw", "$y$j9T$abc$def\n");
  Write("kalmir.conf",
        "http = 0.0.0.0:8080\nhttp_user = anna\nhttp_password_file = web.pw\n"
        "http_cert = tls/cert.pem\nhttp_key = /etc/kalmir/key.pem\n");
  const TConfigRead read = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_TRUE(read) << read.Error().Text();
  EXPECT_EQ(read->Http, (TListenAddress{"0.0.0.0", 8080}));
  EXPECT_EQ(read->HttpPasswordHash, "$y$j9T$abc$def");
  EXPECT_EQ(read->HttpCert, Dir + "/tls/cert.pem");
  EXPECT_EQ(read->HttpKey, "/etc/kalmir/key.pem");

  // A plain password where the hash belongs would never match, and says so at once.
  Write("web.pw", "hunter2\n");
  const TConfigRead plain = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.Error().Key, "http_password_file");
  EXPECT_NE(plain.Error().Text().find("mkpasswd"), std::string::npos);
  EXPECT_EQ(plain.Error().Text().find("hunter2"), std::string::npos);
}

TEST_F(OutletConfigFileTest, AnUnreadableFileIsAnErrorNotTheDefaults) {
  // A folder where the file should be cannot be read as one.
  mkdir((Dir + "/kalmir.conf").c_str(), 0700);
  const TConfigRead read = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.Error().File, Dir + "/kalmir.conf");
}

// Who may have written kalmir.conf, and the program it names, as a user who is not root
// reads it: only what that user or root alone can change is used at all.
class OutletConfigTrustTest : public platform::fixtures::TTrustTreeTest {};

TEST_F(OutletConfigTrustTest, OnlyAFileAndAProgramNobodyElseCanChangeAreUsed) {
  using platform::fixtures::kOtherUser;
  using platform::fixtures::kTestUser;
  const std::string folder = Folder("data", 0, 02770);  // the service's shared data folder
  ASSERT_EQ(chown(folder.c_str(), 0, kTestUser), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
  const std::string hooks = Folder("hooks", 0, 0755);
  const std::string hook = File("hooks/on-call", 0, 0755);
  const std::string planted = File("data/on-call", kTestUser, 0755);
  const std::string theirs = File("hooks/theirs", kOtherUser, 0755);
  const std::string programRule =
      ": a program to run must belong to uid 64000 or root and be writable by nobody else, and "
      "so must every folder above it; the outlets stay off";
  const std::string rule =
      ": the file that says what runs must belong to uid 64000 or root and be writable by "
      "nobody else; the outlets stay off";
  const std::string conf = folder + "/kalmir.conf";
  struct TCase {
    uid_t Owner;
    mode_t Mode;
    std::string Text;
    std::string Error;  // empty: read and used
  } cases[] = {
      {kTestUser, 0644, "on_call = " + hook, ""},
      {kTestUser, 0600, "line = A", ""},
      {0, 0644, "on_call = " + hook, ""},
      {kOtherUser, 0644, "line = A", conf + ": not used, as it belongs to uid 64001" + rule},
      {kTestUser, 0664, "line = A",
       conf + ": not used, as its group or others may write it (mode 0664)" + rule},
      {0, 0646, "line = A",
       conf + ": not used, as its group or others may write it (mode 0646)" + rule},
      {kTestUser, 0644, "line = A\non_call = " + theirs,
       conf + ":2: on_call: not run, as " + theirs + " belongs to uid 64001" + programRule},
      {kTestUser, 0644, "on_call = " + planted,
       conf + ":1: on_call: not run, as " + folder +
           " may be written by its group or others (mode 2770)" + programRule},
      {kTestUser, 0644, "on_call = " + hooks + "/missing",
       conf + ":1: on_call: not run, as " + hooks + "/missing: No such file or directory" +
           programRule},
  };
  for (const auto& c : cases) {
    unlink(conf.c_str());
    File("data/kalmir.conf", c.Owner, c.Mode, c.Text + "\n");
    EXPECT_TRUE(AsTestUser([&] {
      const TConfigRead read = ReadOutletConfig(conf);
      const std::string got = read ? "" : read.Error().Text();
      if (got != c.Error) std::fprintf(stderr, "got \"%s\"\n", got.c_str());
      return got == c.Error && (read || read.Error().Untrusted) &&
             (!read || read->OnCall.empty() || read->OnCall == hook);
    })) << c.Text
        << " owned by " << c.Owner << " mode " << std::oct << c.Mode;
  }

  // A member's link named kalmir.conf, to a file of the user's own, is not followed.
  unlink(conf.c_str());
  const std::string own = File("hooks/own.conf", kTestUser, 0644, "on_call = " + hook + "\n");
  Link("data/kalmir.conf", own, kOtherUser);
  EXPECT_TRUE(AsTestUser([&] {
    const TConfigRead read = ReadOutletConfig(conf);
    return !read && read.Error().Untrusted &&
           read.Error().Text() == conf + ": not used: it is a link that someone else put there";
  }));

  // Nor is a folder, a FIFO or a file only they may read, which a member could put in the
  // shared folder to stop the owner: theirs, so unused, and the owner runs on.
  unlink(conf.c_str());
  Folder("data/kalmir.conf", kOtherUser, 0755);
  EXPECT_TRUE(AsTestUser([&] {
    const TConfigRead read = ReadOutletConfig(conf);
    return !read && read.Error().Untrusted;
  }));
  rmdir(conf.c_str());
  File("data/kalmir.conf", kOtherUser, 0600, "line = A\n");
  EXPECT_TRUE(AsTestUser([&] {
    const TConfigRead read = ReadOutletConfig(conf);
    return !read && read.Error().Untrusted &&
           read.Error().Text() == conf + ": not used, as it belongs to uid 64001" + rule;
  }));
  unlink(conf.c_str());
  ASSERT_EQ(mkfifo(conf.c_str(), 0644), 0);
  ASSERT_EQ(chown(conf.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_TRUE(AsTestUser([&] {
    const TConfigRead read = ReadOutletConfig(conf);
    return !read && read.Error().Untrusted;
  }));
  unlink(conf.c_str());

  // The command line's program is judged as the file's is.
  EXPECT_TRUE(AsTestUser([&] {
    TOutletConfig config;
    const auto error = ApplyOutletOverrides(config, {{"on_call", planted}});
    return !error && error.Error().Untrusted &&
           error.Error().Text().starts_with("command line: on_call: not run");
  }));
}

// A member of the folder's group reads the label of the service's file, which is not hers,
// under the rules of links and writers, and never the service's password file.
TEST_F(OutletConfigTrustTest, TheLineLabelIsReadFromAFileOnlyItsOwnerMayWrite) {
  using platform::fixtures::kOtherUser;  // the service's user
  using platform::fixtures::kTestUser;   // a member
  const std::string folder = Folder("data", 0, 02770);
  ASSERT_EQ(chown(folder.c_str(), 0, kTestUser), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
  File("data/mqtt.pw", kOtherUser, 0600, "s3cret\n");
  const std::string conf = folder + "/kalmir.conf";
  struct TCase {
    uid_t Owner;
    mode_t Mode;
    std::string Text;
    std::string Line;  // empty: an error
    bool Untrusted;
  } cases[] = {
      {kOtherUser, 0644, "line = dacha", "dacha", false},
      {kOtherUser, 0644, "ncid = 3333", "-", false},
      {kOtherUser, 0644,
       "mqtt = mqtt://localhost\nmqtt_user = u\nmqtt_password_file = mqtt.pw\n"
       "line = dacha",
       "dacha", false},
      {kTestUser, 0644, "line = mine", "mine", false},
      {kOtherUser, 0664, "line = dacha", "", true},
      {kOtherUser, 0600, "line = dacha", "", false},  // the member cannot read it at all
      {kOtherUser, 0644, "line = a*b", "", false},
  };
  for (const auto& c : cases) {
    unlink(conf.c_str());
    File("data/kalmir.conf", c.Owner, c.Mode, c.Text + "\n");
    EXPECT_TRUE(AsTestUser([&] {
      const auto line = ReadOutletLine(conf);
      if (!line) std::fprintf(stderr, "got \"%s\"\n", line.Error().Text().c_str());
      return c.Line.empty() ? !line && line.Error().Untrusted == c.Untrusted
                            : line && *line == c.Line;
    })) << c.Text
        << " owned by " << c.Owner << " mode " << std::oct << c.Mode;
  }
  // A link someone else put there is not followed, a FIFO is not waited on, no file is "-".
  unlink(conf.c_str());
  const std::string own = File("other.conf", kTestUser, 0644, "line = linked\n");
  Link("data/kalmir.conf", own, kOtherUser);
  EXPECT_TRUE(AsTestUser([&] {
    const auto line = ReadOutletLine(conf);
    return !line && line.Error().Untrusted;
  }));
  unlink(conf.c_str());
  ASSERT_EQ(mkfifo(conf.c_str(), 0644), 0);
  ASSERT_EQ(chown(conf.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_TRUE(AsTestUser([&] { return !ReadOutletLine(conf); }));
  unlink(conf.c_str());
  EXPECT_TRUE(AsTestUser([&] {
    const auto line = ReadOutletLine(conf);
    return line && *line == "-";
  }));
}

// The terminal program of a member asks whether a unit is attached to a folder whose file is
// the collector's; a file anyone else may write says nothing, and no file is a unit's folder.
TEST_F(OutletConfigTrustTest, WhetherAUnitIsAttachedIsReadAsTheLineIs) {
  using platform::fixtures::kOtherUser;  // the collector's user
  using platform::fixtures::kTestUser;   // a member
  const std::string folder = Folder("line", 0, 02770);
  ASSERT_EQ(chown(folder.c_str(), 0, kTestUser), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
  const std::string conf = folder + "/kalmir.conf";
  struct TCase {
    uid_t Owner;
    mode_t Mode;
    std::string Text;
    std::optional<TUnitKind> Unit;  // none: an error
  } cases[] = {
      {kOtherUser, 0644, "line = dacha\nunit = none", TUnitKind::None},
      {kOtherUser, 0644, "unit = serial", TUnitKind::Serial},
      {kOtherUser, 0644, "line = dacha", TUnitKind::Serial},
      {kOtherUser, 0664, "unit = none", std::nullopt},
      {kOtherUser, 0644, "unit = nobody", std::nullopt},
  };
  for (const auto& c : cases) {
    unlink(conf.c_str());
    File("line/kalmir.conf", c.Owner, c.Mode, c.Text + "\n");
    EXPECT_TRUE(AsTestUser([&] {
      const auto unit = ReadOutletUnit(conf);
      return c.Unit ? unit && *unit == *c.Unit : !unit;
    })) << c.Text
        << " mode " << std::oct << c.Mode;
  }
  unlink(conf.c_str());
  EXPECT_TRUE(AsTestUser([&] {
    const auto unit = ReadOutletUnit(conf);
    return unit && *unit == TUnitKind::Serial;
  }));
}

TEST_F(OutletConfigFileTest, APasswordFileIsReadAsASecretWithAWarningWhenOthersMayReadIt) {
  Write("shared.pw", "s3cret\n");
  chmod((Dir + "/shared.pw").c_str(), 0644);
  Write("kalmir.conf", "mqtt_user = u\nmqtt_password_file = shared.pw\n");
  const TConfigRead shared = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_TRUE(shared) << shared.Error().Text();
  EXPECT_EQ(shared->MqttPassword, "s3cret");
  ASSERT_EQ(shared->Warnings.size(), 1u);
  EXPECT_EQ(shared->Warnings[0], Dir + "/kalmir.conf:2: mqtt_password_file: \"" + Dir +
                                     "/shared.pw\" may be read by its group or others "
                                     "(mode 0644); chmod go-r keeps the password to its "
                                     "owner");

  Write("kalmir.conf", "mqtt_user = u\nmqtt_password_file = /dev/zero\n");
  const TConfigRead zero = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.Error().Text(), Dir +
                                     "/kalmir.conf:2: mqtt_password_file: \"/dev/zero\" is not "
                                     "a regular file");
}

// Which outlets a configuration read again restarts, changes in place, or leaves alone.
TEST(OutletConfigTest, ANewConfigurationTouchesOnlyTheOutletsWhoseSettingsChanged) {
  using enum TOutletChange;
  TOutletConfig all;
  all.Ncid = TListenAddress{"127.0.0.1", 3333};
  all.Mqtt = TBrokerUrl{false, "127.0.0.1", 1883};
  all.OnCall = "/usr/local/bin/on-call";
  all.Line = "HOME";
  struct TCase {
    const char* What;
    std::function<void(TOutletConfig&)> Change;
    TOutletChanges Want;  // ncid, mqtt, on_call, old retained topics cleared
  } cases[] = {
      {"nothing", [](TOutletConfig&) {}, {Kept, Kept, Kept, false}},
      {"the warnings only",
       [](TOutletConfig& c) { c.Warnings = {"w"}; },
       {Kept, Kept, Kept, false}},
      {"line", [](TOutletConfig& c) { c.Line = "WORK"; }, {Changed, Restarted, Changed, true}},
      {"ncid port", [](TOutletConfig& c) { c.Ncid->Port = 3334; }, {Restarted, Kept, Kept, false}},
      {"ncid_max_clients",
       [](TOutletConfig& c) { c.NcidMaxClients = 5; },
       {Restarted, Kept, Kept, false}},
      {"ncid_allow",
       [](TOutletConfig& c) { c.NcidAllow = {TAddressRule{}}; },
       {Restarted, Kept, Kept, false}},
      {"ncid_log", [](TOutletConfig& c) { c.NcidLog = 3; }, {Changed, Kept, Kept, false}},
      {"ncid off", [](TOutletConfig& c) { c.Ncid.reset(); }, {Stopped, Kept, Kept, false}},
      {"broker", [](TOutletConfig& c) { c.Mqtt->Port = 1884; }, {Kept, Restarted, Kept, false}},
      {"mqtts", [](TOutletConfig& c) { c.Mqtt->Tls = true; }, {Kept, Restarted, Kept, false}},
      {"mqtt_user", [](TOutletConfig& c) { c.MqttUser = "u"; }, {Kept, Restarted, Kept, false}},
      {"the password",
       [](TOutletConfig& c) { c.MqttPassword = "p"; },
       {Kept, Restarted, Kept, false}},
      {"the password file, not the password",
       [](TOutletConfig& c) { c.MqttPasswordFile = "other.pw"; },
       {Kept, Kept, Kept, false}},
      {"mqtt_topic",
       [](TOutletConfig& c) { c.MqttTopic = "home/phone"; },
       {Kept, Restarted, Kept, true}},
      {"mqtt_topic given as the topic it was",
       [](TOutletConfig& c) {
         c.MqttTopic = MqttTopicOf(c);
         c.MqttTopicGiven = true;
       },
       {Kept, Kept, Kept, false}},
      {"mqtt_queue", [](TOutletConfig& c) { c.MqttQueue = 10; }, {Kept, Changed, Kept, false}},
      {"http on",
       [](TOutletConfig& c) {
         c.Http = TListenAddress{"127.0.0.1", 8080};
       },
       {Kept, Kept, Kept, false, Started}},
      {"mqtt off", [](TOutletConfig& c) { c.Mqtt.reset(); }, {Kept, Stopped, Kept, false}},
      {"mqtt off and line",
       [](TOutletConfig& c) {
         c.Mqtt.reset();
         c.Line = "WORK";
       },
       {Changed, Stopped, Changed, false}},
      {"on_call",
       [](TOutletConfig& c) { c.OnCall = "/usr/bin/true"; },
       {Kept, Kept, Changed, false}},
      {"on_call off", [](TOutletConfig& c) { c.OnCall.clear(); }, {Kept, Kept, Stopped, false}},
      {"all off",
       [](TOutletConfig& c) { c = TOutletConfig{}; },
       {Stopped, Stopped, Stopped, false}},
  };
  for (const auto& c : cases) {
    TOutletConfig after = all;
    c.Change(after);
    EXPECT_EQ(CompareOutletConfigs(all, after), c.Want)
        << c.What << ": got " << CompareOutletConfigs(all, after).Text();
    // Switched on, the reverse of switched off; nothing at all for what is off on both sides.
    const TOutletChanges back = CompareOutletConfigs(after, all);
    EXPECT_EQ(back.Ncid == Started, c.Want.Ncid == Stopped) << c.What;
    EXPECT_EQ(back.Mqtt == Started, c.Want.Mqtt == Stopped) << c.What;
    EXPECT_EQ(back.Hook == Started, c.Want.Hook == Stopped) << c.What;
  }
  EXPECT_EQ(CompareOutletConfigs(TOutletConfig{}, TOutletConfig{}), (TOutletChanges{}));
  EXPECT_EQ(CompareOutletConfigs(TOutletConfig{}, TOutletConfig{}).Text(), "no outlet configured");
  TOutletConfig work = all;
  work.Line = "WORK";
  work.Ncid.reset();
  EXPECT_EQ(CompareOutletConfigs(all, work).Text(),
            "ncid stopped, mqtt restarted, old retained topics cleared, on_call changed");
}

// A running owner keeps what it had when the file read again cannot be taken, and says so in
// the error's one line; a program it keeps from before is judged again.
TEST_F(OutletConfigFileTest, WhatAReadAgainThatCannotBeTakenSays) {
  Write("kalmir.conf", "line = A\nncid_log = lots\n");
  const TConfigRead bad = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.Error().TextOnReload(),
            bad.Error().Text() + "; not taken, the outlets keep the settings they had");
  chmod((Dir + "/kalmir.conf").c_str(), 0666);
  const TConfigRead untrusted = ReadOutletConfig(Dir + "/kalmir.conf");
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.Error().TextOnReload(),
            Dir +
                "/kalmir.conf: not used, as its group or others may write it (mode 0666): the "
                "file that says what runs must belong to " +
                platform::TrustedOwners(geteuid()) +
                " and be writable by nobody else; not taken, the outlets keep the settings they "
                "had");

  TOutletConfig kept;
  EXPECT_TRUE(TrustedOnCall(kept));
  kept.OnCall = "/usr/bin/true";  // root's, in root's folders
  EXPECT_TRUE(TrustedOnCall(kept));
  // A program that became writable by others since it was read.
  kept.OnCall = Dir + "/hook";
  Write("hook", "#!/bin/sh\n");
  chmod(kept.OnCall.c_str(), 0777);
  const auto trusted = TrustedOnCall(kept);
  ASSERT_FALSE(trusted);
  const std::string& why = trusted.Error().Message;
  EXPECT_TRUE(why.starts_with("on_call: " + kept.OnCall + " not run, as ")) << why;
  EXPECT_TRUE(why.ends_with("and so must every folder above it")) << why;
}

TEST(OutletConfigTest, OverridesAreCheckedLikeTheFileAndCanSwitchAnOutletOff) {
  TOutletConfig config = ParseOutletConfig("ncid = 3333\nline = HOME\n", "k.conf").Value();
  ASSERT_TRUE(config.Ncid);
  EXPECT_TRUE(ApplyOutletOverrides(config, {{"ncid", ""}, {"ncid_log", "5"}, {"line", "WORK"}}));
  EXPECT_FALSE(config.Ncid);
  EXPECT_EQ(config.NcidLog, 5);
  EXPECT_EQ(config.Line, "WORK");

  const auto bad = ApplyOutletOverrides(config, {{"mqtt", "mqtt://x"}, {"on_call", "run.sh"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.Error().Text(),
            "command line: on_call: \"run.sh\" is not an absolute path; write the program's "
            "full path (/...)");
  EXPECT_TRUE(config.Mqtt);  // the good one before the bad one stays

  const auto unknown = ApplyOutletOverrides(config, {{"port", "1"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.Error().Key, "port");
}

}  // namespace
}  // namespace kalmir
