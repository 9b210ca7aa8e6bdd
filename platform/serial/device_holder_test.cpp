/*
 * Runs the /proc lookups against real processes, with a pseudo-terminal as the device. The fixture
 * opens the pair for each test and resolves the slave's path, which the lookups compare against.
 * Holder processes run what Opener returns, and a test checks Ready before it trusts their Pid.
 */
#include "platform/serial/device_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/files/testing_support.h"
#include "platform/serial/testing_holder_process.h"

namespace platform {
namespace {

using fixtures::THolderProcess;

// A pseudo-terminal whose both ends this process keeps open.
class DeviceHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(ptsname(Master), resolved), nullptr);
    Device = resolved;
  }
  void TearDown() override {
    close(Master);
    close(Slave);
  }

  // A holder that opens the device, and flocks it when asked.
  std::function<bool()> Opener(bool withFlock) {
    return [this, withFlock] {
      // The descriptor is deliberately left open: holding lasts as long as the process that ran
      // this.
      int fd = open(Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      return fd >= 0 && (!withFlock || flock(fd, LOCK_EX | LOCK_NB) == 0);
    };
  }

  std::string Device;
  // TearDown runs even when SetUp fails, and closing -1 then does nothing but return an error.
  int Master = -1, Slave = -1;
};

TEST_F(DeviceHolderTest, HolderIsFoundByItsFlockOrItsDescriptor) {
  for (bool withFlock : {true, false}) {
    SCOPED_TRACE(withFlock ? "flock" : "plain descriptor");
    THolderProcess holder(Opener(withFlock));
    ASSERT_TRUE(holder.Ready);
    TDeviceHolder found = FindDeviceHolder(Device);
    EXPECT_EQ(found.Pid, holder.Pid);
    EXPECT_EQ(found.Name, THolderProcess::kName);
  }
}

TEST_F(DeviceHolderTest, ThisProcessIsNotItsOwnObstacle) {
  // Both ends are open in this process without an flock, so a scan that included the caller would
  // report its PID here.
  TDeviceHolder found = FindDeviceHolder(Device);
  EXPECT_EQ(found.Pid, 0);
  EXPECT_EQ(found.Name, "");
}

TEST_F(DeviceHolderTest, HoldingIsToldFromNotHoldingAndFromNotKnowing) {
  THolderProcess opener(Opener(false));
  THolderProcess idle([] { return true; });
  ASSERT_TRUE(opener.Ready && idle.Ready);
  EXPECT_EQ(ProcessHoldsDevice(opener.Pid, Device), THolding::Holds);
  EXPECT_EQ(ProcessHoldsDevice(idle.Pid, Device), THolding::DoesNotHold);
  EXPECT_TRUE(ProcessAlive(idle.Pid));

  pid_t gone = fork();
  if (gone == 0) _exit(0);
  // An exited child keeps its PID as a zombie until it is reaped, so the wait must precede the
  // checks.
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  EXPECT_FALSE(ProcessAlive(gone));
  EXPECT_EQ(ProcessHoldsDevice(gone, Device), THolding::Unknown);

  if (geteuid() != 0) GTEST_SKIP() << "another user's process needs root to set up";
  // Seen by an unprivileged user, a root process's descriptors are closed to view.
  fixtures::TChildResult seen = fixtures::RunInChild([&] {
    if (!fixtures::DropRootInChild()) _exit(3);
    // The offset keeps verdicts apart from the failure code 3: Holds gives 10, DoesNotHold 11,
    // Unknown 12.
    _exit(static_cast<int>(ProcessHoldsDevice(opener.Pid, Device)) + 10);
  });
  EXPECT_EQ(seen.ExitCode, static_cast<int>(THolding::Unknown) + 10);
}

}  // namespace
}  // namespace platform
