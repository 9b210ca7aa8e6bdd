#include "platform/process/listen_limits.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Runs body in a child process, whose limits are its own; its exit code, -1 when it did not
// exit.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The claims of one process share its limit less the reserve, in the order they come; a claim
// that does not fit raises the soft limit as far as needed and the hard limit allows.
TEST(ListenLimitsTest, ClaimsShareTheOpenFileLimitAndRaiseItOnlyAsFarAsNeeded) {
  struct TCase {
    const char* Name;
    rlim_t Soft, Hard;
    std::vector<std::size_t> Wanted;   // claims, all held to the end
    std::vector<std::size_t> Granted;  // what each got
    rlim_t SoftAfter;
  } cases[] = {
      {"within the limit", 200, 200, {100, 30}, {100, 30}, 200},
      {"beyond it, later claims get the rest", 200, 200, {100, 100, 10}, {100, 36, 0}, 200},
      {"raised towards the hard limit", 150, 400, {300}, {300}, 364},
      {"raised to the hard limit, no further", 150, 300, {300}, {236}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int result = InChild([&] {
      const rlimit set{c.Soft, c.Hard};
      if (setrlimit(RLIMIT_NOFILE, &set) != 0) return 10;
      std::vector<std::unique_ptr<TDescriptorClaim>> claims;
      for (std::size_t i = 0; i < c.Wanted.size(); ++i) {
        claims.push_back(std::make_unique<TDescriptorClaim>(c.Wanted[i]));
        if (claims.back()->Granted() != c.Granted[i]) return 1 + static_cast<int>(i);
      }
      rlimit now{};
      getrlimit(RLIMIT_NOFILE, &now);
      if (now.rlim_cur != c.SoftAfter) return 20;
      // Given back, a claim's share is there for the next one.
      const std::size_t first = claims.front()->Granted();
      claims.erase(claims.begin());
      TDescriptorClaim again(first);
      return again.Granted() == first ? 0 : 30;
    });
    EXPECT_EQ(result, 0) << "1-9: the claim of that number got another share, 20: the soft limit "
                            "is not as expected, 30: a share given back was not there again";
  }
}

TEST(ListenLimitsTest, AShortageRestsTheWatchOnceAndOtherErrorsAreTheCallers) {
  TEventLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);  // always ready, as a queued connection is
  int woke = 0;
  const TEventLoop::THandle watch = loop.Watch(fds[0], POLLIN, [&](short) { ++woke; });
  std::vector<std::string> logged;
  TAcceptRest rest(
      loop, "test: cannot take one", [&](std::string_view l) { logged.emplace_back(l); }, 200ms);
  EXPECT_FALSE(rest.Shortage(EINVAL, watch));
  EXPECT_FALSE(rest.Resting());
  for (int error : {EMFILE, ENFILE}) {
    SCOPED_TRACE(error);
    logged.clear();
    woke = 0;
    EXPECT_TRUE(rest.Shortage(error, watch));
    EXPECT_TRUE(rest.Shortage(error, watch));  // the same rest: no second line
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "test: cannot take one: " + std::string(std::strerror(error)) +
                             "; trying again in 200 ms");
    EXPECT_TRUE(loop.RunOnce(1000));  // only the rest's end
    EXPECT_EQ(woke, 0);
    EXPECT_FALSE(rest.Resting());
    EXPECT_TRUE(loop.RunOnce(1000));
    EXPECT_EQ(woke, 1) << "the watch did not wake again after the rest";
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform
