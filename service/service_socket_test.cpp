#include "service/service_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "outlets/ncid_server.h"
#include "outlets/testing_loopback.h"
#include "platform/files/testing_shared_folder.h"
#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;

// The service's side on a loop of its own thread, the client's in the test's thread, over a
// real socket in the test's folder.
class ServiceSocketTest : public platform::fixtures::TTempDirTest {
 protected:
  void TearDown() override {
    StopLoop();
    TTempDirTest::TearDown();
  }

  // Starts a listener; its loop runs until StopLoop.
  text::TStatus StartListener(
      TServiceListener::TFetch fetch, TServiceListener::TLog log = [](std::string_view) {}) {
    Listener = std::make_unique<TServiceListener>(
        Loop, "9.9.9", [] { return std::string("/dev/ttyUSB0"); }, std::move(fetch),
        std::move(log));
    if (auto started = Listener->Start(); !started) return started;
    Runner = std::thread([this] {
      while (!Done) Loop.RunOnce(20);
    });
    return {};
  }
  void StopLoop() {
    Done = true;
    if (Runner.joinable()) Runner.join();
    Listener.reset();
  }

  platform::TEventLoop Loop;
  std::unique_ptr<TServiceListener> Listener;
  std::thread Runner;
  std::atomic<bool> Done{false};
};

bool IsSocket(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket file bound and closed again: what a service killed outright leaves.
void LeaveStaleSocket() {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "kalmir.sock");
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

TEST_F(ServiceSocketTest, ViewerFindsTheServiceAndItsFetchIsAnswered) {
  int fetches = 0;
  ASSERT_TRUE(StartListener([&] {
    ++fetches;
    return TFetchResult{TDownloadOutcome::Decoded, 3};
  }));
  EXPECT_TRUE(IsSocket("kalmir.sock"));
  struct stat st;
  ASSERT_EQ(lstat("kalmir.sock", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  const std::optional<TServiceInfo> found = FindService();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Pid, getpid());
  EXPECT_EQ(found->Version, "9.9.9");
  EXPECT_EQ(found->Device, "/dev/ttyUSB0");

  const std::optional<TFetchResult> fetched = AskServiceToFetch();
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->Outcome, TDownloadOutcome::Decoded);
  EXPECT_EQ(fetched->NewCalls, 3);
  EXPECT_EQ(fetches, 1);

  StopLoop();
  EXPECT_FALSE(platform::fixtures::FileExists("kalmir.sock")) << "the socket outlived its service";
  EXPECT_FALSE(AskServiceToFetch()) << "a fetch answered with no service";
}

// Whoever reaches the socket is asked who it is: the service's own user, root and the members
// of the folder's group are served; anyone else is closed at once and named in the log.
TEST_F(ServiceSocketTest, OnlyTheServicesUserRootAndTheFoldersGroupAreServed) {
  using namespace platform::fixtures;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to ask as other users";
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir("shared", 0700), 0);
  ASSERT_EQ(chown("shared", 0, kGroup), 0);
  // Open to all on purpose, so that the service's own check is what stops an outsider.
  ASSERT_EQ(chmod("shared", 02771), 0);
  ASSERT_EQ(chdir("shared"), 0);
  std::mutex mutex;
  std::string log;
  ASSERT_TRUE(StartListener(
      [] {
        return TFetchResult{TDownloadOutcome::Decoded, 1};
      },
      [&](std::string_view line) {
        std::lock_guard<std::mutex> hold(mutex);
        log += std::string(line) + "\n";
      }));
  struct stat st;
  ASSERT_EQ(lstat("kalmir.sock", &st), 0);
  EXPECT_EQ(st.st_gid, kGroup);
  ASSERT_EQ(chmod("kalmir.sock", 0666), 0);
  struct {
    const char* What;
    uid_t Uid;
    std::vector<gid_t> Groups;
    bool Served;
  } cases[] = {
      {"a member of the folder's group", kMemberA, {kGroup}, true},
      {"root", 0, {}, true},
      {"a user outside the group", kMemberB, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TChildResult seen = RunAsUser(c.Uid, c.Groups, [] {
      std::printf("%s", AskServiceToFetch(std::string(kServiceSocketName), 5s) ? "served" : "not");
    });
    EXPECT_EQ(seen.Out, c.Served ? "served" : "not");
  }
  StopLoop();
  EXPECT_NE(log.find("socket: refused uid 64002 gid 64002 pid "), std::string::npos) << log;
  EXPECT_EQ(log.find("uid 64001"), std::string::npos) << log;
}

TEST_F(ServiceSocketTest, FailuresTravelAsTheirOutcome) {
  for (TDownloadOutcome outcome : {TDownloadOutcome::LinkFailed, TDownloadOutcome::SumFailed}) {
    ASSERT_TRUE(StartListener([outcome] { return TFetchResult{outcome, 0}; }));
    const std::optional<TFetchResult> fetched = AskServiceToFetch();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->Outcome, outcome);
    StopLoop();
    Done = false;
  }
}

TEST_F(ServiceSocketTest, StaleSocketIsRemovedByAViewerAndReplacedByAService) {
  LeaveStaleSocket();
  ASSERT_TRUE(IsSocket("kalmir.sock"));
  EXPECT_FALSE(FindService(std::string(kServiceSocketName), 100ms));
  EXPECT_FALSE(platform::fixtures::FileExists("kalmir.sock"));

  LeaveStaleSocket();
  ASSERT_TRUE(StartListener([] { return TFetchResult{}; }));
  EXPECT_TRUE(FindService());
}

TEST_F(ServiceSocketTest, SecondServiceInTheFolderIsRefusedAndTheFirstKeepsItsSocket) {
  ASSERT_TRUE(StartListener([] { return TFetchResult{}; }));
  platform::TEventLoop other;
  TServiceListener second(other, "9.9.9", {}, {}, {});
  const text::TStatus started = second.Start();
  ASSERT_FALSE(started);
  const std::string& error = started.Error().Message;
  EXPECT_NE(error.find("another kalmir serve (PID " + std::to_string(getpid()) + ")"),
            std::string::npos)
      << error;
  EXPECT_TRUE(FindService());
}

// A client that sends an endless line is cut off; the service goes on for the others.
TEST_F(ServiceSocketTest, OverlongRequestClosesThatConnectionOnly) {
  ASSERT_TRUE(StartListener([] { return TFetchResult{TDownloadOutcome::Decoded, 0}; }));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "kalmir.sock");
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string flood(4 * kMaxRequest, 'x');
  ASSERT_GT(send(fd, flood.data(), flood.size(), MSG_NOSIGNAL), 0);
  char buf[1024];
  ssize_t n;
  std::string got;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  EXPECT_LE(n, 0) << "the connection was not closed";  // a reset, as unread bytes were left
  EXPECT_EQ(got.rfind("kalmir-serve 1 9.9.9 /dev/ttyUSB0\n", 0), 0u) << got;
  close(fd);
  EXPECT_TRUE(AskServiceToFetch());
}

// A viewer of the test's own, on the test thread beside a listener whose loop the test runs.
int ConnectViewer() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "kalmir.sock");
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendText(int fd, std::string_view text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// What fd has, read while loop runs, until it holds want bytes, the peer closed, or 10 s.
struct TRead {
  std::string Got;
  bool Closed = false;
};
TRead ReadWhileRunning(platform::TEventLoop& loop, int fd, std::size_t want) {
  TRead read;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (read.Got.size() < want && std::chrono::steady_clock::now() < until) {
    loop.RunOnce(5);
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) read.Got.append(buf, static_cast<std::size_t>(n));
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
      read.Closed = true;
      break;
    }
  }
  return read;
}

constexpr std::string_view kHello = "kalmir-serve 1 9.9.9 /dev/ttyUSB0\n";

class ServiceListenerHereTest : public platform::fixtures::TTempDirTest {
 protected:
  void StartHere(std::chrono::milliseconds idle = 60s) {
    Listener = std::make_unique<TServiceListener>(
        Loop, "9.9.9", [] { return std::string("/dev/ttyUSB0"); },
        [this] {
          ++Fetches;
          std::this_thread::sleep_for(30ms);  // a download takes its time
          return TFetchResult{TDownloadOutcome::Decoded, 3};
        },
        [](std::string_view) {}, idle);
    ASSERT_TRUE(Listener->Start());
  }
  void TearDown() override {
    Listener.reset();
    TTempDirTest::TearDown();
  }
  platform::TEventLoop Loop;
  std::unique_ptr<TServiceListener> Listener;
  int Fetches = 0;
};

// Requests that are there before a fetch ends, from one viewer or several, in one write or
// many, are answered by that one fetch, each request its own answer in the order asked.
TEST_F(ServiceListenerHereTest, FetchRequestsWaitingTogetherAreAnsweredByOneFetch) {
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "fetch\n";
  std::string fiftyAnswers;
  for (int i = 0; i < 50; ++i) fiftyAnswers += "fetched decoded 3\n";
  struct TCase {
    const char* Name;
    int Viewers;
    std::string Sent, Answered;
  } cases[] = {
      {"fifty pipelined", 1, fifty, fiftyAnswers},
      {"three viewers at once", 3, "fetch\n", "fetched decoded 3\n"},
      {"among unknown ones", 1, "hello\nfetch\r\nbye\n",
       "error unknown request\nfetched decoded 3\nerror unknown request\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    StartHere();
    Fetches = 0;
    std::vector<int> viewers;
    for (int i = 0; i < c.Viewers; ++i) viewers.push_back(ConnectViewer());
    for (int fd : viewers) {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(ReadWhileRunning(Loop, fd, kHello.size()).Got, kHello);
    }
    for (int fd : viewers) SendText(fd, c.Sent);
    for (int fd : viewers) EXPECT_EQ(ReadWhileRunning(Loop, fd, c.Answered.size()).Got, c.Answered);
    EXPECT_EQ(Fetches, 1);
    // A request after the answer is a new one, for a new fetch.
    SendText(viewers[0], "fetch\n");
    EXPECT_EQ(ReadWhileRunning(Loop, viewers[0], 18).Got, "fetched decoded 3\n");
    EXPECT_EQ(Fetches, 2);
    for (int fd : viewers) close(fd);
    Listener.reset();
  }
}

TEST_F(ServiceListenerHereTest, RequestsThatCameDuringTheOwnersFetchAreAnsweredByIt) {
  StartHere();
  const int viewer = ConnectViewer();
  ASSERT_EQ(ReadWhileRunning(Loop, viewer, kHello.size()).Got, kHello);
  SendText(viewer, "fetch\nfetch\n");
  // The unit's announcement started a fetch that was running while the requests came.
  Listener->Fetched(TFetchResult{TDownloadOutcome::SumFailed, 0});
  const std::string answers = "fetched sum-failed\nfetched sum-failed\n";
  EXPECT_EQ(ReadWhileRunning(Loop, viewer, answers.size()).Got, answers);
  EXPECT_EQ(Fetches, 0);
  close(viewer);
}

// Viewers that connect and ask nothing cannot keep the others out for longer than the idle
// time; one that keeps asking stays. The deadline exists only while a viewer is connected.
TEST_F(ServiceListenerHereTest, IdleViewersAreClosedSoTheyCannotLockOthersOut) {
  StartHere(400ms);
  EXPECT_FALSE(Loop.HasTimers());
  std::vector<int> idle;
  for (std::size_t i = 0; i + 1 < kMaxClients; ++i) idle.push_back(ConnectViewer());
  const int asking = ConnectViewer();
  for (int fd : idle) ASSERT_EQ(ReadWhileRunning(Loop, fd, kHello.size()).Got, kHello);
  ASSERT_EQ(ReadWhileRunning(Loop, asking, kHello.size()).Got, kHello);
  ASSERT_EQ(Listener->ClientCount(), kMaxClients);
  const int locked = ConnectViewer();
  EXPECT_TRUE(ReadWhileRunning(Loop, locked, kHello.size()).Closed) << "served beyond the limit";
  close(locked);
  EXPECT_TRUE(Loop.HasTimers());
  // The asking one sends a request more often than the idle time, until the idle ones are gone.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (Listener->ClientCount() > 1 && std::chrono::steady_clock::now() < until) {
    SendText(asking, "hello\n");
    ReadWhileRunning(Loop, asking, std::string_view("error unknown request\n").size());
  }
  EXPECT_EQ(Listener->ClientCount(), 1u) << "the idle viewers were not closed";
  for (int fd : idle) EXPECT_TRUE(ReadWhileRunning(Loop, fd, 1).Closed);
  const int next = ConnectViewer();
  EXPECT_EQ(ReadWhileRunning(Loop, next, kHello.size()).Got, kHello) << "still locked out";
  close(next);
  EXPECT_TRUE(ReadWhileRunning(Loop, asking, 1 << 20).Closed) << "the last one stayed idle";
  EXPECT_EQ(Listener->ClientCount(), 0u);
  EXPECT_FALSE(Loop.HasTimers()) << "a deadline kept with no viewer";
  for (int fd : idle) close(fd);
  close(asking);
}

// Every listener rests after accept finds no descriptor, logging once per rest, instead of
// waking the loop again and again for the connection it cannot take; once descriptors are free
// it takes the waiting clients. Each case runs in a child process under a lowered open-file
// limit, with descriptors of /dev/null filling every number below it.
TEST_F(ServiceListenerHereTest, OutOfDescriptorsEveryListenerRestsInsteadOfSpinning) {
  struct TCase {
    const char* Name;
    const char* RestLine;
  } cases[] = {
      {"viewer socket",
       "socket: cannot accept a viewer: Too many open files; trying again in a "
       "second"},
      {"ncid feed",
       "ncid: cannot take a new client: Too many open files; trying again in a "
       "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::TEventLoop loop;
      int rests = 0, otherLines = 0;
      auto log = [&](std::string_view line) { (line == c.RestLine ? rests : otherLines)++; };
      std::function<int()> connectOne;
      std::function<std::size_t()> served;
      std::unique_ptr<TServiceListener> viewers;
      std::unique_ptr<TNcidServer> ncid;
      if (std::string_view(c.Name) == "viewer socket") {
        viewers = std::make_unique<TServiceListener>(loop, "9.9.9", nullptr, nullptr, log);
        if (!viewers->Start()) _exit(10);
        connectOne = ConnectViewer;
        served = [&] { return viewers->ClientCount(); };
      } else {
        TNcidServerOptions options;
        options.Address = {"127.0.0.1", 0};
        options.CallLogLines = 0;
        ncid = std::make_unique<TNcidServer>(loop, options, nullptr, log);
        if (!ncid->Start()) _exit(10);
        connectOne = [&] { return testing::ConnectLoopback(ncid->Port()); };
        served = [&] { return ncid->ClientCount(); };
      }
      std::vector<int> clients;
      for (int i = 0; i < 3; ++i) clients.push_back(connectOne());
      rlimit saved{};
      getrlimit(RLIMIT_NOFILE, &saved);
      int highest = 0;
      if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) highest = std::max(highest, std::atoi(entry->d_name));
        closedir(dir);
      }
      rlimit tight = saved;
      tight.rlim_cur = static_cast<rlim_t>(highest + 1);
      if (setrlimit(RLIMIT_NOFILE, &tight) != 0) _exit(11);
      std::vector<int> fillers;
      for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
      const bool tried = loop.RunOnce(1000);  // accept fails: the listener goes to sleep
      int wakeUps = 0;
      for (int i = 0; i < 10; ++i) wakeUps += loop.RunOnce(50);  // less than the rest
      for (int fd : fillers) close(fd);
      setrlimit(RLIMIT_NOFILE, &saved);
      const auto until = std::chrono::steady_clock::now() + 5s;
      while (served() < clients.size() && std::chrono::steady_clock::now() < until)
        loop.RunOnce(50);
      if (!tried || rests == 0) _exit(1);
      if (wakeUps > 0) _exit(2);
      if (rests > 1) _exit(3);
      if (served() < clients.size()) _exit(4);
      _exit(otherLines > 0 && viewers ? 5 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: no rest logged, 2: the loop woke during the rest, 3: more than one line per rest, "
           "4: the waiting clients were not taken afterwards, 5: other lines were logged, 10-11: "
           "the set-up failed";
  }
}

}  // namespace
}  // namespace kalmir
