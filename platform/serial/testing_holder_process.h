// Test support: another program, as far as a device is concerned. A child process named
// "port-holder" that does what it is given (opens a device, takes a lock, or nothing at all)
// and then stays until the object is destroyed. It keeps none of the test's descriptors, so it
// holds exactly what it opened itself.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace platform::fixtures {

class THolderProcess {
 public:
  static constexpr const char* kName = "port-holder";

  // hold runs in the child; it returns false when it could not do its part.
  explicit THolderProcess(const std::function<bool()>& hold) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
      ADD_FAILURE() << "no pipe for the holder process";
      return;
    }
    Pid = fork();
    if (Pid == 0) {
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != ready[1] && fd != release[0]) close(fd);
      prctl(PR_SET_NAME, kName);
      char ok = hold() ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char byte;
      while (read(release[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    Release = release[1];
    pollfd p{ready[0], POLLIN, 0};
    char ok = 0;
    Ready = poll(&p, 1, 10'000) == 1 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
    EXPECT_TRUE(Ready) << "the holder process did not get hold";
  }

  ~THolderProcess() {
    if (Release >= 0) close(Release);
    if (Pid > 0) {
      // It leaves when the pipe closes; a holder stuck in hold() is made to.
      bool reaped = false;
      for (int i = 0; i < 1000 && !reaped; ++i) {
        reaped = waitpid(Pid, nullptr, WNOHANG) != 0;
        if (!reaped) usleep(5'000);
      }
      if (!reaped) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
      }
    }
  }

  THolderProcess(const THolderProcess&) = delete;
  THolderProcess& operator=(const THolderProcess&) = delete;

  pid_t Pid = -1;
  bool Ready = false;

 private:
  int Release = -1;
};

}  // namespace platform::fixtures
