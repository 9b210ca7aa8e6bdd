#include "service/service_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing_shared_folder.h"
#include "platform/testing_support.h"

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
  std::optional<std::string> StartListener(
      TServiceListener::TFetch fetch, TServiceListener::TLog log = [](std::string_view) {}) {
    Listener = std::make_unique<TServiceListener>(
        Loop, "9.9.9", [] { return std::string("/dev/ttyUSB0"); }, std::move(fetch),
        std::move(log));
    if (auto error = Listener->Start()) return error;
    Runner = std::thread([this] {
      while (!Done) Loop.RunOnce(20);
    });
    return std::nullopt;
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
  ASSERT_EQ(StartListener([&] {
              ++fetches;
              return TFetchResult{TDownloadOutcome::Decoded, 3};
            }),
            std::nullopt);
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
  ASSERT_EQ(StartListener(
                [] {
                  return TFetchResult{TDownloadOutcome::Decoded, 1};
                },
                [&](std::string_view line) {
                  std::lock_guard<std::mutex> hold(mutex);
                  log += std::string(line) + "\n";
                }),
            std::nullopt);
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
    ASSERT_EQ(StartListener([outcome] { return TFetchResult{outcome, 0}; }), std::nullopt);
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
  ASSERT_EQ(StartListener([] { return TFetchResult{}; }), std::nullopt);
  EXPECT_TRUE(FindService());
}

TEST_F(ServiceSocketTest, SecondServiceInTheFolderIsRefusedAndTheFirstKeepsItsSocket) {
  ASSERT_EQ(StartListener([] { return TFetchResult{}; }), std::nullopt);
  platform::TEventLoop other;
  TServiceListener second(other, "9.9.9", {}, {}, {});
  const std::optional<std::string> error = second.Start();
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("another kalmir serve (PID " + std::to_string(getpid()) + ")"),
            std::string::npos)
      << *error;
  EXPECT_TRUE(FindService());
}

// A client that sends an endless line is cut off; the service goes on for the others.
TEST_F(ServiceSocketTest, OverlongRequestClosesThatConnectionOnly) {
  ASSERT_EQ(StartListener([] { return TFetchResult{TDownloadOutcome::Decoded, 0}; }), std::nullopt);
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

}  // namespace
}  // namespace kalmir
