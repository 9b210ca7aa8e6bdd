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
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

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

  bool LogHas(const std::string& text) {
    for (int64_t until = MonotonicMs() + kPatienceMs; MonotonicMs() < until; usleep(2000)) {
      std::ifstream in(LogPath);
      std::stringstream log;
      log << in.rdbuf();
      if (log.str().find(text) != std::string::npos) return true;
    }
    return false;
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
      {"badsum", 0, 694, false},
      {"noise 5", 5, 694, true},
      {"stopafter 100", 0, 100, true},
      {"stopafter 0", 0, 0, true},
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

}  // namespace
