// The simulator as a program: started on a pseudo-terminal in a folder of the test's own,
// driven through its standard input, talked to through the link it makes.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/serial/pc_io_linux.h"

namespace {

using TBytes = std::vector<uint8_t>;

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000;
}

// Bounds on waiting for the simulator, only so a broken one cannot hang the suite.
constexpr int64_t kPatienceMs = 10'000;

uint8_t SumOf693(const TBytes& image) {
  return static_cast<uint8_t>(std::accumulate(image.begin(), image.begin() + 693, 0u));
}

class UnitSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/kalmir-unitsim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    Link = Dir + "/COM2";
    LogPath = Dir + "/log";
  }

  void TearDown() override {
    if (Pid > 0) {
      Send("quit\n");
      EXPECT_EQ(WaitExit(), 0);
    }
    if (Line >= 0) close(Line);
    nftw(
        Dir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 8,
        FTW_DEPTH | FTW_PHYS);
  }

  void Start(std::vector<std::string> extra = {}) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    std::vector<std::string> args = {KALMIR_UNITSIM, "--link", Link, "--log", LogPath};
    args.insert(args.end(), extra.begin(), extra.end());
    Pid = fork();
    if (Pid == 0) {
      int err = open((Dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err, STDERR_FILENO);
      dup2(in[0], STDIN_FILENO);
      close(in[0]);
      close(in[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    Commands = in[1];
  }

  // Starts the simulator and opens its line as the program would.
  void StartAndConnect(std::vector<std::string> extra = {}) {
    Start(extra);
    ASSERT_TRUE(LogHas("linked as"));
    Line = open(Link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(Line, 0) << "no line at " << Link;
    termios tio;
    ASSERT_EQ(tcgetattr(Line, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(Line, TCSANOW, &tio), 0);
  }

  // Exit status of the simulator, or -1 when it does not end.
  int WaitExit() {
    int status = 0;
    for (int64_t until = MonotonicMs() + kPatienceMs; MonotonicMs() < until; usleep(2000)) {
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        Pid = -1;
        close(Commands);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, &status, 0);
    Pid = -1;
    return -1;
  }

  void Send(const std::string& text) {
    ASSERT_EQ(write(Commands, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  void Request(const TBytes& bytes = {0x00}) {
    ASSERT_EQ(write(Line, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  TBytes Receive(size_t count) {
    TBytes bytes;
    for (int64_t until = MonotonicMs() + kPatienceMs;
         bytes.size() < count && MonotonicMs() < until;) {
      pollfd p{Line, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      uint8_t buffer[1024];
      ssize_t n = read(Line, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

  // Sends the commands and waits until the simulator has carried them out.
  void Command(const std::string& lines) {
    Send(lines + "\nannounce\n");
    ASSERT_EQ(Receive(1), TBytes{0xBE});
  }

  // A full, correct answer to one request: the image.
  TBytes FullAnswer() {
    Request();
    TBytes answer = Receive(695);
    EXPECT_EQ(answer.size(), 695u);
    if (answer.size() != 695u) return {};
    EXPECT_EQ(answer[0], 0xEB);
    TBytes image(answer.begin() + 1, answer.end());
    EXPECT_EQ(image[693], SumOf693(image));
    return image;
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool LogHas(const std::string& text) {
    for (int64_t until = MonotonicMs() + kPatienceMs; MonotonicMs() < until; usleep(2000))
      if (ReadText(LogPath).find(text) != std::string::npos) return true;
    return false;
  }

  // The number that follows text in the log, once it is there; -1 when it never is.
  long LogNumberAfter(const std::string& text) {
    if (!LogHas(text)) return -1;
    std::string log = ReadText(LogPath);
    return std::strtol(log.c_str() + log.find(text) + text.size(), nullptr, 10);
  }

  // A second simulator on the same link, which is to give up at once: its exit code and what
  // it said on standard error.
  std::pair<int, std::string> SecondOnTheLink() {
    std::string errPath = Dir + "/second.err";
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDONLY);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, STDIN_FILENO);
      dup2(err, STDERR_FILENO);
      std::string log = Dir + "/second.log";
      execl(KALMIR_UNITSIM, KALMIR_UNITSIM, "--link", Link.c_str(), "--log", log.c_str(),
            "--no-stdin", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    for (int64_t until = MonotonicMs() + kPatienceMs;
         waitpid(pid, &status, WNOHANG) == 0 && MonotonicMs() < until;)
      usleep(2000);
    if (kill(pid, 0) == 0 && waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      return {-1, ReadText(errPath)};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(errPath)};
  }

  // The program's side of the line: the serial backend on this folder's COM2.
  platform::TLinuxPortIOOptions ProgramPorts() {
    platform::TLinuxPortIOOptions options;
    options.DeviceFolder = Dir;
    options.FallbackDevicePrefix = Dir + "/no-such-device";
    options.LockFolder = Dir;
    return options;
  }

  static void InitCom2(platform::TLinuxPortIO& io) {
    io.Out(0x2FB, 0x83);
    io.Out(0x2F8, 0x06);
    io.Out(0x2F9, 0x00);
    io.Out(0x2FB, 0x03);
    io.Out(0x2F9, 0x00);
  }

  std::string Dir, Link, LogPath;
  pid_t Pid = -1;
  int Commands = -1;
  int Line = -1;
};

TEST_F(UnitSimulatorTest, AddedCallIsAnnouncedAndSentAsEntry0) {
  StartAndConnect();
  Send("add 4951234 1 17 11 23 40\n");
  EXPECT_EQ(Receive(1), TBytes{0xBE});
  Command("store 2345678 2 5 3 9 5");  // stored without a signal of its own
  TBytes image = FullAnswer();
  ASSERT_EQ(image.size(), 694u);
  EXPECT_EQ(TBytes(image.begin(), image.begin() + 7),
            (TBytes{0x32, 0x54, 0x76, 0x28, 0x05, 0x4D, 0x03}));
  EXPECT_EQ(TBytes(image.begin() + 7, image.begin() + 14),
            (TBytes{0x94, 0x15, 0x32, 0x14, 0x28, 0xB9, 0x2B}));
  EXPECT_EQ(TBytes(image.begin() + 14, image.begin() + 21),
            (TBytes{0xBB, 0xBB, 0xBB, 0xBB, 0x00, 0x00, 0x00}));
}

TEST_F(UnitSimulatorTest, RequestsWhileAnsweringAreDropped) {
  StartAndConnect();
  Request({0x00, 0x00, 0x00});
  TBytes answer = Receive(695);
  ASSERT_EQ(answer.size(), 695u);
  EXPECT_EQ(answer[0], 0xEB);
  Command("");  // the next byte is the signal, not a second answer
}

TEST_F(UnitSimulatorTest, MisbehaviourLastsForOneAnswer) {
  struct {
    const char* Command;
    size_t Noise, ImageBytes;
    bool SumMatches;
  } cases[] = {
      {"badsum", 0, 694, false},       {"noise 5", 5, 694, true},   {"noise 300", 300, 694, true},
      {"stopafter 100", 0, 100, true}, {"stopafter 0", 0, 0, true},
  };
  StartAndConnect({"--samples"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    Command(c.Command);
    Request();
    TBytes answer = Receive(c.Noise + 1 + c.ImageBytes);
    ASSERT_EQ(answer.size(), c.Noise + 1 + c.ImageBytes);
    for (size_t i = 0; i < c.Noise; ++i) EXPECT_NE(answer[i], 0xEB) << "noise byte " << i;
    EXPECT_EQ(answer[c.Noise], 0xEB);
    if (c.ImageBytes == 694) {
      TBytes image(answer.begin() + c.Noise + 1, answer.end());
      EXPECT_EQ(image[693] == SumOf693(image), c.SumMatches);
    }
    // Nothing more of this answer follows, and the next one is whole again.
    FullAnswer();
  }
}

TEST_F(UnitSimulatorTest, SilentUnitLeavesRequestsUnanswered) {
  StartAndConnect();
  Command("silent on");
  Request();
  ASSERT_TRUE(LogHas("request ignored (silent)"));
  Command("silent off");  // the signal comes first: the request got no answer
  FullAnswer();
}

TEST_F(UnitSimulatorTest, ControlFifoTakesCommands) {
  std::string fifo = Dir + "/control";
  StartAndConnect({"--control", fifo, "--no-stdin"});
  for (int round = 0; round < 2; ++round) {  // a writer that comes and goes
    int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "add 1112233 1 1 1 1 1\n", 22), 22);
    close(writer);
    EXPECT_EQ(Receive(1), TBytes{0xBE});
  }
  int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_EQ(write(writer, "quit\n", 5), 5);
  close(writer);
  EXPECT_EQ(WaitExit(), 0);
  struct stat st;
  EXPECT_NE(lstat(fifo.c_str(), &st), 0);  // made by the simulator, removed by it
}

TEST_F(UnitSimulatorTest, LinkIsRemovedOnQuitAndAStaleOneReplaced) {
  ASSERT_EQ(symlink("/nonexistent", Link.c_str()), 0);
  StartAndConnect();
  Send("quit\n");
  EXPECT_EQ(WaitExit(), 0);
  struct stat st;
  EXPECT_NE(lstat(Link.c_str(), &st), 0);
}

TEST_F(UnitSimulatorTest, RefusesToReplaceAFileThatIsNotALink) {
  std::ofstream(Link) << "precious";
  Start();
  EXPECT_EQ(WaitExit(), 1);
  std::ifstream in(Link);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
}

TEST_F(UnitSimulatorTest, FloodIsRandomBytesAtTheLineRateWithTheSignalAmongThem) {
  StartAndConnect();
  int64_t start = MonotonicMs();
  Send("flood 1\n");
  TBytes flood = Receive(1);
  ASSERT_EQ(flood, TBytes{0xBE});  // the first of them
  Request();                       // the line is busy: no answer
  TBytes rest = Receive(1919);
  int64_t elapsed = MonotonicMs() - start;
  ASSERT_EQ(rest.size(), 1919u);
  flood.insert(flood.end(), rest.begin(), rest.end());
  EXPECT_EQ(LogNumberAfter("flood over: "), 1920);  // one second at 520.8 us a byte
  EXPECT_GE(elapsed, 995);
  EXPECT_GE(std::count(flood.begin(), flood.end(), 0xBE), 1920 / 256);
  EXPECT_GT(std::set<uint8_t>(flood.begin(), flood.end()).size(), 200u);
  Command("");  // the next byte is the signal, not an answer to the request
}

TEST_F(UnitSimulatorTest, Flood0StopsAFlood) {
  StartAndConnect();
  Send("flood 60\n");
  ASSERT_EQ(Receive(100).size(), 100u);
  Send("flood 0\n");
  long sent = LogNumberAfter("flood stopped: ");
  ASSERT_GE(sent, 100);
  EXPECT_EQ(Receive(sent - 100).size(), static_cast<size_t>(sent - 100));
  Command("");  // and nothing more of it follows
  FullAnswer();
}

TEST_F(UnitSimulatorTest, SlowUnitSpacesItsImageBytes) {
  StartAndConnect({"--samples"});
  Command("slow 40\nstopafter 6");
  int64_t start = MonotonicMs();
  Request();
  TBytes answer = Receive(7);
  int64_t elapsed = MonotonicMs() - start;
  ASSERT_EQ(answer.size(), 7u);
  EXPECT_EQ(answer[0], 0xEB);
  EXPECT_GE(elapsed, 6 * 40 - 1);  // each of the six 40 ms after the one before
  Command("slow 0");
  FullAnswer();  // at the line rate again
}

TEST_F(UnitSimulatorTest, UnplugHangsUpTheProgramsLineAndReplugGivesItANewOne) {
  Start();
  ASSERT_TRUE(LogHas("linked as"));
  platform::TLinuxPortIO io(ProgramPorts());
  InitCom2(io);
  ASSERT_TRUE(io.HasDevice());
  const std::string first = io.DevicePath();

  Send("unplug\n");
  ASSERT_TRUE(LogHas("unplugged: "));
  for (int64_t until = MonotonicMs() + kPatienceMs; io.HasDevice() && MonotonicMs() < until;)
    io.In(0x2FD);
  EXPECT_FALSE(io.HasDevice());
  EXPECT_EQ(io.Problem().Kind, platform::TPortProblemKind::NoDevice);
  EXPECT_TRUE(io.Problem().LineLost);
  EXPECT_EQ(io.Problem().Device, first);
  struct stat st;
  EXPECT_NE(lstat(Link.c_str(), &st), 0);
  InitCom2(io);  // the program tries again while the unit is away
  EXPECT_FALSE(io.HasDevice());
  EXPECT_EQ(io.Problem().Kind, platform::TPortProblemKind::NoDevice);
  EXPECT_EQ(io.Problem().Link, Link);
  EXPECT_FALSE(io.Problem().LinkFound);

  Send("replug\n");
  ASSERT_TRUE(LogHas("replugged: "));
  InitCom2(io);
  ASSERT_TRUE(io.HasDevice());
  io.Out(0x2F8, 0x00);  // a request on the new line is answered
  pollfd p{io.WakeFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kPatienceMs), 1);
  ASSERT_EQ(io.In(0x2FD) & 0x01, 0x01);
  EXPECT_EQ(io.In(0x2F8), 0xEB);
}

TEST_F(UnitSimulatorTest, LeavesALinkAloneThatIsNotAnEarlierRunsLeftover) {
  // A link to a device of some other kind.
  ASSERT_EQ(symlink("/dev/null", Link.c_str()), 0);
  auto [code, said] = SecondOnTheLink();
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("refusing to replace " + Link + ": it links to /dev/null"), std::string::npos)
      << said;
  char target[64] = {};
  EXPECT_GT(readlink(Link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/null");
  unlink(Link.c_str());

  // The line of a simulator still running.
  Start();
  ASSERT_TRUE(LogHas("linked as"));
  std::tie(code, said) = SecondOnTheLink();
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("is in use by kalmir-unitsim (PID " + std::to_string(Pid) + ")"),
            std::string::npos)
      << said;
  Send("quit\n");
  EXPECT_EQ(WaitExit(), 0);

  // A pseudo-terminal nobody has open: an earlier run's number, free to be taken.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_EQ(symlink(ptsname(master), Link.c_str()), 0);
  Start();
  EXPECT_TRUE(LogHas("linked as"));
  close(master);
}

}  // namespace
