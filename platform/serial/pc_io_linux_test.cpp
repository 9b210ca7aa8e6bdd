#include "platform/serial/pc_io_linux.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/testing_shared_folder.h"
#include "platform/files/testing_support.h"
#include "platform/serial/device_holder.h"
#include "platform/serial/testing_holder_process.h"

namespace platform {
namespace {

using fixtures::THolderProcess;
using K = TPortProblemKind;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string PidText(long pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

std::string Real(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// Dates a file back, as a lock written long ago.
void Age(const std::string& path, int seconds) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A pseudo-terminal whose far end the test holds, linked as COM2 in a folder of the test's own,
// and a lock folder of its own; the backend's clock is stepped by hand.
class LinuxPortIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/kalmir-pcio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    LockDir = Dir + "/lock";
    ASSERT_EQ(mkdir(LockDir.c_str(), 0755), 0);
    ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    termios raw;
    tcgetattr(Master, &raw);
    cfmakeraw(&raw);
    tcsetattr(Master, TCSANOW, &raw);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(ptsname(Master), resolved), nullptr);
    SlavePath = resolved;
    ASSERT_EQ(symlink(SlavePath.c_str(), (Dir + "/COM2").c_str()), 0);
    LockFile = LockDir + "/LCK.." + SlavePath.substr(SlavePath.rfind('/') + 1);
    Io = Make();
  }

  void TearDown() override {
    Io.reset();
    if (Master >= 0) close(Master);
    close(Slave);
    nftw(
        Dir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 8,
        FTW_DEPTH | FTW_PHYS);
  }

  TLinuxPortIOOptions Options() {
    TLinuxPortIOOptions options;
    options.DeviceFolder = Dir;
    options.FallbackDevicePrefix = Dir + "/no-such-device";
    options.LockFolder = LockDir;
    options.Clock = [this] { return FakeNow; };
    return options;
  }

  std::unique_ptr<TLinuxPortIO> Make() { return std::make_unique<TLinuxPortIO>(Options()); }

  // The UART set-up the program performs: 19,200 baud, 8N1.
  static void SetUp19200(TLinuxPortIO& io, uint16_t base = 0x2F8) {
    io.Out(base + 3, 0x83);
    io.Out(base + 0, 0x06);
    io.Out(base + 1, 0x00);
    io.Out(base + 3, 0x03);
    io.Out(base + 1, 0x00);
  }

  // Waits (really) until the line has something for the backend to receive.
  void WaitReadable(TLinuxPortIO& io) {
    pollfd p{io.WakeFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
  }

  int ReadFromMaster() {
    pollfd p{Master, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return -1;
    uint8_t byte;
    return read(Master, &byte, 1) == 1 ? byte : -1;
  }

  // Sets the line up, then hangs up its far end and polls the status until the backend
  // notices.
  void HangUp() {
    SetUp19200(*Io);
    ASSERT_TRUE(Io->HasDevice());
    close(Master);
    Master = -1;
    for (int i = 0; i < 200'000 && Io->HasDevice(); ++i) Io->In(0x2FD);
  }

  uint16_t Sample(TLinuxPortIO& io) {
    io.Out(0x43, 0x86);
    uint8_t low = io.In(0x42);
    return static_cast<uint16_t>(io.In(0x42) << 8 | low);
  }

  std::string Dir, LockDir, LockFile, SlavePath;
  int Master = -1, Slave = -1;
  int64_t FakeNow = 1'000'000'000;
  std::unique_ptr<TLinuxPortIO> Io;
};

TEST_F(LinuxPortIOTest, NothingIsOpenBeforeTheLineControlIsSet) {
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_EQ(Io->WakeFd(), -1);
  EXPECT_EQ(Io->In(0x2FD), 0xFF);  // no UART set up yet
  Io->Out(0x2FB, 0x83);
  Io->Out(0x2F8, 0x06);
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_FALSE(Exists(LockFile));
  EXPECT_EQ(Io->In(0x2FD), 0x00);  // set up, no line yet: nothing received, nothing sent
}

TEST_F(LinuxPortIOTest, SetUpProgramsTheDevice19200RawAndLocksIt) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  EXPECT_EQ(Io->DevicePath(), SlavePath);
  termios tio;
  ASSERT_EQ(tcgetattr(Io->WakeFd(), &tio), 0);
  EXPECT_EQ(cfgetispeed(&tio), B19200);
  EXPECT_EQ(cfgetospeed(&tio), B19200);
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | ICRNL | ISTRIP | INPCK), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  EXPECT_TRUE(fcntl(Io->WakeFd(), F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(ReadText(LockFile), PidText(getpid()));

  Io.reset();
  EXPECT_FALSE(Exists(LockFile));
}

// A device named for the run replaces the COMn mapping for every base, and is set up afresh
// when the UART is programmed again after the line went away.
TEST_F(LinuxPortIOTest, GivenDeviceStandsForEveryComPort) {
  TLinuxPortIOOptions options = Options();
  options.DeviceFolder = Dir + "/no-links-here";
  options.Device = SlavePath;
  Io = std::make_unique<TLinuxPortIO>(options);
  SetUp19200(*Io, 0x3F8);
  ASSERT_TRUE(Io->HasDevice());
  EXPECT_EQ(Io->DevicePath(), SlavePath);
  SetUp19200(*Io, 0x2E8);
  ASSERT_TRUE(Io->HasDevice());
  EXPECT_EQ(Io->DevicePath(), SlavePath);

  options.Device = Dir + "/absent";
  Io = std::make_unique<TLinuxPortIO>(options);
  SetUp19200(*Io);
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_EQ(Io->Problem().Kind, TPortProblemKind::NoDevice);
  EXPECT_EQ(Io->Problem().Device, Dir + "/absent");
  EXPECT_TRUE(Io->Problem().Link.empty());
}

TEST_F(LinuxPortIOTest, DivisorAndStopBitsMapToTermios) {
  // A pseudo-terminal forces 8 data bits without parity, so only these can be seen here.
  struct {
    uint8_t Lcr, Divisor;
    speed_t Speed;
    bool TwoStopBits;
  } cases[] = {
      {0x03, 6, B19200, false}, {0x03, 12, B9600, false}, {0x03, 1, B115200, false},
      {0x07, 6, B19200, true},  {0x03, 7, B19200, false},  // 16,457 baud has no termios speed: the
                                                           // speed stays
  };
  for (const auto& c : cases) {
    Io->Out(0x2FB, 0x80);
    Io->Out(0x2F8, c.Divisor);
    Io->Out(0x2F9, 0x00);
    Io->Out(0x2FB, c.Lcr);
    ASSERT_TRUE(Io->HasDevice());
    termios tio;
    ASSERT_EQ(tcgetattr(Io->WakeFd(), &tio), 0);
    SCOPED_TRACE(testing::Message() << "LCR " << int{c.Lcr} << " divisor " << int{c.Divisor});
    EXPECT_EQ(cfgetospeed(&tio), c.Speed);
    EXPECT_EQ(cfgetispeed(&tio), c.Speed);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.TwoStopBits);
  }
}

TEST_F(LinuxPortIOTest, ByteFromTheFarEndIsSignalledAndRead) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  EXPECT_EQ(Io->In(0x2FD) & 0x01, 0);
  uint8_t bytes[] = {0xEB, 0x5A};
  ASSERT_EQ(write(Master, bytes, 2), 2);
  WaitReadable(*Io);
  // Reads in a quick run answer from their last look at the line; one comes this much later.
  FakeNow += TLinuxPortIO::kLookEvery;
  EXPECT_EQ(Io->In(0x2FD) & 0x01, 0x01);
  EXPECT_EQ(Io->In(0x2F8), 0xEB);
  EXPECT_EQ(Io->In(0x2FD) & 0x01, 0x01);
  EXPECT_EQ(Io->In(0x2F8), 0x5A);
  EXPECT_EQ(Io->In(0x2FD) & 0x01, 0);
  EXPECT_EQ(Io->In(0x2F8), 0x5A);  // the buffer keeps its last byte
}

TEST_F(LinuxPortIOTest, BytesWrittenBeforeTheOpenAreNotReceived) {
  ASSERT_EQ(write(Master, "\xBE\xBE", 2), 2);
  SetUp19200(*Io);
  uint8_t marker = 0x11;
  ASSERT_EQ(write(Master, &marker, 1), 1);
  WaitReadable(*Io);
  EXPECT_EQ(Io->In(0x2F8), 0x11);
}

TEST_F(LinuxPortIOTest, TransmitterIsBusyForOneCharacterTimeAfterEachByte) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  EXPECT_EQ(Io->In(0x2FD) & 0x20, 0x20);
  Io->Out(0x2F8, 0x00);
  EXPECT_EQ(Io->In(0x2FD) & 0x20, 0);
  FakeNow += 520'000;
  EXPECT_EQ(Io->In(0x2FD) & 0x20, 0);
  FakeNow += 1'000;
  EXPECT_EQ(Io->In(0x2FD) & 0x20, 0x20);

  // Bytes written while busy queue behind each other on the line.
  Io->Out(0x2F8, 0x01);
  Io->Out(0x2F8, 0x02);
  FakeNow += 1'000'000;
  EXPECT_EQ(Io->In(0x2FD) & 0x20, 0);
  FakeNow += 100'000;
  EXPECT_EQ(Io->In(0x2FD) & 0x20, 0x20);

  EXPECT_EQ(ReadFromMaster(), 0x00);
  EXPECT_EQ(ReadFromMaster(), 0x01);
  EXPECT_EQ(ReadFromMaster(), 0x02);
}

TEST_F(LinuxPortIOTest, SecondUserOfTheDeviceGetsNoDevice) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  // Once through the lock file, once with no lock folder, where only flock stands guard.
  for (bool lockFiles : {true, false}) {
    SCOPED_TRACE(lockFiles ? "lock file" : "flock");
    TLinuxPortIOOptions options = Options();
    if (!lockFiles) options.LockFolder.clear();
    TLinuxPortIO second(options);
    SetUp19200(second);
    EXPECT_FALSE(second.HasDevice());
    EXPECT_EQ(second.WakeFd(), -1);
    EXPECT_EQ(second.In(0x2FD), 0x00);
    second.Out(0x2F8, 0x42);
  }
  EXPECT_EQ(ReadText(LockFile), PidText(getpid()));  // the first keeps its lock

  Io->Out(0x2F8, 0x77);
  EXPECT_EQ(ReadFromMaster(), 0x77);  // nothing of the second reached the line

  Io.reset();
  TLinuxPortIO third(Options());
  SetUp19200(third);
  EXPECT_TRUE(third.HasDevice());
}

TEST_F(LinuxPortIOTest, StaleLockIsTakenOverAndALiveOneRespected) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  std::ofstream(LockFile) << PidText(child);

  SetUp19200(*Io);
  EXPECT_TRUE(Io->HasDevice());
  EXPECT_EQ(ReadText(LockFile), PidText(getpid()));
  Io.reset();
  EXPECT_FALSE(Exists(LockFile));

  THolderProcess holder([this] { return open(SlavePath.c_str(), O_RDWR | O_NOCTTY) >= 0; });
  ASSERT_TRUE(holder.Ready);
  std::ofstream(LockFile) << PidText(holder.Pid);
  Age(LockFile, 60);
  Io = Make();
  SetUp19200(*Io);
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_EQ(ReadText(LockFile), PidText(holder.Pid));
  Io.reset();
  EXPECT_TRUE(Exists(LockFile));
}

// A reused PID: the lock names a process that exists but is not a program holding the line.
TEST_F(LinuxPortIOTest, LockOfALiveProcessWithoutTheDeviceIsTakenOver) {
  THolderProcess idle([] { return true; });
  THolderProcess opener([this] { return open(SlavePath.c_str(), O_RDWR | O_NOCTTY) >= 0; });
  ASSERT_TRUE(idle.Ready && opener.Ready);
  struct {
    const char* What;
    pid_t Owner;
    bool Aged, TakenOver;
  } cases[] = {
      {"a live process without the device", idle.Pid, true, true},
      {"the same, the lock just written (its writer is about to open)", idle.Pid, false, false},
      {"a live process with the device open", opener.Pid, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::ofstream(LockFile) << PidText(c.Owner);
    if (c.Aged) Age(LockFile, 60);
    Io = Make();
    SetUp19200(*Io);
    EXPECT_EQ(Io->HasDevice(), c.TakenOver);
    EXPECT_EQ(ReadText(LockFile), PidText(c.TakenOver ? getpid() : c.Owner));
    if (!c.TakenOver) {
      EXPECT_EQ(Io->Problem().Kind, K::Busy);
      EXPECT_EQ(Io->Problem().HolderPid, c.Owner);
      EXPECT_EQ(Io->Problem().HolderName, THolderProcess::kName);
    }
    Io.reset();
    unlink(LockFile.c_str());
  }
}

// Another user's process cannot be looked into: its lock may be live and is left alone.
TEST_F(LinuxPortIOTest, LockOfAProcessThatCannotBeCheckedIsRespected) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to check as another user";
  THolderProcess idle([] { return true; });  // root's, and not holding the device
  ASSERT_TRUE(idle.Ready);
  std::ofstream(LockFile) << PidText(idle.Pid);
  Age(LockFile, 60);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(LockDir.c_str(), 0777), 0);
  fixtures::TChildResult seen = fixtures::RunInChild([this] {
    if (!fixtures::DropRootInChild()) _exit(3);
    TLinuxPortIO io(Options());
    SetUp19200(io);
    std::printf("%d %d\n", static_cast<int>(io.Problem().Kind), io.Problem().HolderPid);
  });
  EXPECT_EQ(seen.ExitCode, 0);
  EXPECT_EQ(seen.Out,
            std::to_string(static_cast<int>(K::Busy)) + " " + std::to_string(idle.Pid) + "\n");
  EXPECT_EQ(ReadText(LockFile), PidText(idle.Pid));
}

// Anyone may write a lock naming a PID that is always there: one its process's users did not
// write claims nothing. The device opens (flock and TIOCEXCL guard it), the file stays as it
// is, and it is named once however often the port is opened.
TEST_F(LinuxPortIOTest, ALockNotWrittenByAUserOfItsProcessIsDisregardedAndNamedOnce) {
  uid_t ids[3];
  ASSERT_TRUE(ProcessUserIds(1, ids));
  const uid_t writer = geteuid() == 0 ? fixtures::kMemberB : geteuid();
  if (writer == ids[0] || writer == ids[1] || writer == ids[2])
    GTEST_SKIP() << "PID 1 is this user's own here";
  std::ofstream(LockFile) << PidText(1);
  ASSERT_EQ(chown(LockFile.c_str(), writer, -1), 0);
  Age(LockFile, 60);
  std::vector<std::string> notes;
  TLinuxPortIOOptions options = Options();
  options.Note = [&notes](const std::string& line) { notes.push_back(line); };
  Io = std::make_unique<TLinuxPortIO>(options);
  for (int open = 0; open < 2; ++open) {
    SetUp19200(*Io);
    EXPECT_TRUE(Io->HasDevice());
    Io->Release();
  }
  EXPECT_EQ(ReadText(LockFile), PidText(1));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(Contains(notes[0], "lock file " + LockFile + " disregarded: it names PID 1"))
      << notes[0];
  EXPECT_TRUE(Contains(notes[0], "written by user id " + std::to_string(writer))) << notes[0];
}

// As member A of a group, with the lock folder sticky as /run/lock is: the locks that are not
// hers to heed or to remove are disregarded and left in place; one her process may not look
// into but whose user wrote it is still respected.
TEST_F(LinuxPortIOTest, LocksOfOtherUsersThatCannotBeHeededOrRemovedAreLeftAndNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a member of a group";
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  THolderProcess idle([] { return true; });  // root's, not holding the line
  THolderProcess opener([this] { return open(SlavePath.c_str(), O_RDWR | O_NOCTTY) >= 0; });
  ASSERT_TRUE(idle.Ready && opener.Ready);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(LockDir.c_str(), 01777), 0);
  ASSERT_EQ(chmod(SlavePath.c_str(), 0666), 0);
  struct {
    const char* What;
    pid_t Pid;
    uid_t Writer;
    bool HideProc;
    const char* Note;  // nullptr: respected, the device busy
  } cases[] = {
      {"another user's, naming PID 1", 1, fixtures::kMemberB, false, "written by user id 64002"},
      {"stale, and another user's", dead, fixtures::kMemberB, false, "cannot be removed here"},
      {"naming a process /proc hides", idle.Pid, 0, true, "which cannot be seen here"},
      {"root's, naming root's process with the line open", opener.Pid, 0, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::ofstream(LockFile) << PidText(c.Pid);
    ASSERT_EQ(chown(LockFile.c_str(), c.Writer, -1), 0);
    Age(LockFile, 60);
    const fixtures::TChildResult seen = fixtures::RunInChild([&] {
      if (c.HideProc && (unshare(CLONE_NEWNS) != 0 ||
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                         mount("proc", "/proc", "proc", 0, "hidepid=2") != 0))
        _exit(77);
      if (setgroups(1, &fixtures::kGroup) != 0 ||
          setresgid(fixtures::kMemberA, fixtures::kMemberA, fixtures::kMemberA) != 0 ||
          setresuid(fixtures::kMemberA, fixtures::kMemberA, fixtures::kMemberA) != 0)
        _exit(99);
      TLinuxPortIOOptions options = Options();
      options.Note = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
      TLinuxPortIO io(options);
      SetUp19200(io);
      std::printf("%s\n", io.HasDevice() ? "open" : "busy");
    });
    if (seen.ExitCode == 77) {
      std::printf("skipped: no /proc of its own for the child (%s)\n", c.What);
      continue;
    }
    EXPECT_EQ(seen.ExitCode, 0);
    if (c.Note) {
      EXPECT_TRUE(Contains(seen.Out, c.Note)) << seen.Out;
      EXPECT_TRUE(Contains(seen.Out, "\nopen\n")) << seen.Out;
    } else {
      EXPECT_EQ(seen.Out, "busy\n");
    }
    EXPECT_EQ(ReadText(LockFile), PidText(c.Pid));
    unlink(LockFile.c_str());
  }
}

// In a folder a group shares, the COM2 link of another member is no way to the port: it
// could lead this user's program to any device.
TEST_F(LinuxPortIOTest, AComLinkOfAnotherMemberInASharedFolderOpensNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two members of a group";
  ASSERT_EQ(chown(Dir.c_str(), 0, fixtures::kGroup), 0);
  ASSERT_EQ(chmod(Dir.c_str(), 02770), 0);
  ASSERT_EQ(chmod(LockDir.c_str(), 01777), 0);
  ASSERT_EQ(chmod(SlavePath.c_str(), 0666), 0);
  for (uid_t owner : {fixtures::kMemberB, fixtures::kMemberA}) {
    SCOPED_TRACE(owner == fixtures::kMemberB ? "B's link" : "A's own link");
    ASSERT_EQ(lchown((Dir + "/COM2").c_str(), owner, fixtures::kGroup), 0);
    const fixtures::TChildResult seen = fixtures::RunAsMember(fixtures::kMemberA, [&] {
      TLinuxPortIO io(Options());
      SetUp19200(io);
      std::printf("%d %d", io.HasDevice(), io.Problem().Error);
    });
    EXPECT_EQ(seen.Out, owner == fixtures::kMemberB ? "0 " + std::to_string(EACCES) : "1 0");
  }
}

TEST_F(LinuxPortIOTest, OnlyTheProcessALockNamesRemovesIt) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  pid_t child = fork();
  if (child == 0) std::exit(0);  // runs the exit handlers it inherited
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(ReadText(LockFile), PidText(getpid()));

  std::ofstream(LockFile) << PidText(child);  // taken over by someone else meanwhile
  Io.reset();
  EXPECT_EQ(ReadText(LockFile), PidText(child));
}

TEST_F(LinuxPortIOTest, OpenProblemsSayWhereAndWhy) {
  ASSERT_EQ(symlink((Dir + "/unplugged").c_str(), (Dir + "/COM3").c_str()), 0);
  std::ofstream(Dir + "/notes.txt") << "not a port";
  ASSERT_EQ(symlink("notes.txt", (Dir + "/COM4").c_str()), 0);
  struct {
    uint16_t Base;
    K Kind;
    std::string Device, Link, LinkTarget;
    bool LinkFound, Dangling;
    std::string Says;
  } cases[] = {
      {0x3F8, K::NoDevice, Dir + "/no-such-device0", Dir + "/COM1", "", false, false,
       "no link " + Dir + "/COM1 and no port at " + Dir + "/no-such-device0"},
      {0x3E8, K::NoDevice, Dir + "/unplugged", Dir + "/COM3", Dir + "/unplugged", true, true,
       "links to " + Dir + "/unplugged, which does not exist"},
      {0x2E8, K::NotSerial, Real(Dir + "/notes.txt"), Dir + "/COM4", "notes.txt", true, false,
       "is not a serial device"},
      {0x2F8, K::None, SlavePath, Dir + "/COM2", SlavePath, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Link);
    Io = Make();
    SetUp19200(*Io, c.Base);
    EXPECT_EQ(Io->HasDevice(), c.Kind == K::None);
    const TPortProblem p = Io->Problem();
    EXPECT_EQ(p.Kind, c.Kind);
    EXPECT_EQ(p.Device, c.Device);
    EXPECT_EQ(p.Link, c.Link);
    EXPECT_EQ(p.LinkTarget, c.LinkTarget);
    EXPECT_EQ(p.LinkFound, c.LinkFound);
    EXPECT_EQ(p.Dangling, c.Dangling);
    EXPECT_TRUE(Contains(PortProblemLine(p), c.Says)) << PortProblemLine(p);
    if (c.Kind != K::None) {
      EXPECT_FALSE(Exists(LockDir + "/LCK..notes.txt"));  // a failed open keeps no lock
    }
  }
}

TEST_F(LinuxPortIOTest, BusyDeviceNamesTheProgramHoldingIt) {
  // Held the way this backend holds it (lock file, flock, TIOCEXCL), and by flock and
  // TIOCEXCL alone, as a program that keeps no lock files does.
  for (bool lockFile : {true, false}) {
    SCOPED_TRACE(lockFile ? "lock file" : "flock and TIOCEXCL");
    THolderProcess holder([&] {
      TLinuxPortIOOptions options = Options();
      if (!lockFile) options.LockFolder.clear();
      auto* io = new TLinuxPortIO(options);  // kept until the holder ends
      SetUp19200(*io);
      return io->HasDevice();
    });
    ASSERT_TRUE(holder.Ready);
    SetUp19200(*Io);
    EXPECT_FALSE(Io->HasDevice());
    const TPortProblem p = Io->Problem();
    EXPECT_EQ(p.Kind, K::Busy);
    EXPECT_EQ(p.Device, SlavePath);
    EXPECT_EQ(p.HolderPid, holder.Pid);
    EXPECT_EQ(p.HolderName, THolderProcess::kName);
    const std::string says =
        std::string(THolderProcess::kName) + " (PID " + std::to_string(holder.Pid) + ")";
    EXPECT_TRUE(
        Contains(PortProblemLine(p), SlavePath + " (" + Dir + "/COM2) is in use by " + says))
        << PortProblemLine(p);
    EXPECT_TRUE(Contains(PortProblemMessage(p), says)) << PortProblemMessage(p);
    if (lockFile)
      EXPECT_EQ(ReadText(LockFile), PidText(holder.Pid));
    else
      EXPECT_FALSE(Exists(LockFile));
    // The holder ends without giving up its TIOCEXCL, and the test's own descriptor keeps
    // the line from being closed for good, which would clear it.
    ioctl(Slave, TIOCNXCL);
  }
}

TEST_F(LinuxPortIOTest, DeviceWithoutPermissionNamesItsGroupAndTheCommand) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to a group and drop to nobody";
  const group* dialout = getgrnam("dialout");
  if (!dialout) GTEST_SKIP() << "no group dialout";
  ASSERT_EQ(chown(SlavePath.c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(SlavePath.c_str(), 0660), 0);
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  fixtures::TChildResult seen = fixtures::RunInChild([this] {
    if (!fixtures::DropRootInChild()) _exit(3);
    TLinuxPortIO io(Options());
    SetUp19200(io);
    const TPortProblem p = io.Problem();
    std::printf("%d %d %s %s %d %d %d\n%s\n", io.HasDevice(), static_cast<int>(p.Kind),
                p.Group.c_str(), p.User.c_str(), p.GroupMayUse, p.UserInGroup, p.SessionHasGroup,
                PortProblemLine(p).c_str());
  });
  EXPECT_EQ(seen.ExitCode, 0);
  EXPECT_TRUE(Contains(seen.Out, "0 " + std::to_string(static_cast<int>(K::NoPermission)) +
                                     " dialout nobody 1 0 0\n"))
      << seen.Out;
  EXPECT_TRUE(Contains(seen.Out, "no permission to open " + SlavePath + " (" + Dir + "/COM2)"))
      << seen.Out;
  EXPECT_TRUE(Contains(seen.Out, "run sudo usermod -aG dialout nobody, then log in again"))
      << seen.Out;
}

TEST_F(LinuxPortIOTest, OtherAddressesTouchNothing) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  for (uint16_t port : {0x3F8, 0x3FD, 0x3E8, 0x2E8, 0x2F0, 0x300, 0x40, 0x41, 0x60, 0x80})
    EXPECT_EQ(Io->In(port), 0xFF) << "port " << port;
  for (uint16_t port : {0x3F8, 0x3E8, 0x2E8, 0x2F0, 0x40, 0x80}) Io->Out(port, 0x99);
  EXPECT_TRUE(Io->HasDevice());
  Io->Out(0x2F8, 0x55);
  EXPECT_EQ(ReadFromMaster(), 0x55);
}

TEST_F(LinuxPortIOTest, AnotherBaseClosesTheOldDevice) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  SetUp19200(*Io, 0x3F8);  // COM1: no link and no fallback device here
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_FALSE(Exists(LockFile));
  EXPECT_EQ(Io->In(0x3FD), 0x00);
  EXPECT_EQ(Io->In(0x2FD), 0xFF);  // COM2 is no longer the set-up UART
  SetUp19200(*Io);
  EXPECT_TRUE(Io->HasDevice());
}

TEST_F(LinuxPortIOTest, HungUpLineBecomesNoDevice) {
  HangUp();
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_EQ(Io->WakeFd(), -1);
  EXPECT_EQ(Io->In(0x2FD), 0x00);
  EXPECT_EQ(Io->Problem().Kind, K::NoDevice);
  EXPECT_TRUE(Io->Problem().LineLost);
  EXPECT_EQ(Io->Problem().Device, SlavePath);
  EXPECT_FALSE(Exists(LockFile));
}

// The backend's own clock in this test moves only where the backend lets time pass; each
// time it does counts as one wait in the kernel.
class PacedPortIOTest : public LinuxPortIOTest {
 protected:
  void SetUp() override {
    LinuxPortIOTest::SetUp();
    StartPaced();
  }
  // A fresh backend on the line, its timer channel 2 counting from now.
  void StartPaced() {
    TLinuxPortIOOptions options = Options();
    options.Sleep = [this](int64_t ns) {
      FakeNow += ns;
      ++Waits;
    };
    Io = std::make_unique<TLinuxPortIO>(options);
    SetUp19200(*Io);
    ASSERT_TRUE(Io->HasDevice());
    Io->Out(0x43, 0xB6);
    Io->Out(0x42, 0xFF);
    Io->Out(0x42, 0xFF);
    Io->Out(0x61, 0x01);
    Waits = 0;
  }
  // What timer channel 2 says has passed since the gate opened, in ns (less than one run).
  int64_t TimerNs() {
    const uint16_t count = Sample(*Io);
    return static_cast<int64_t>(0xFFFF - count) / 2 * 1'000'000'000 / TLinuxPortIO::kTimerHz;
  }
  int Waits = 0;
};

TEST_F(PacedPortIOTest, EveryStatusReadTakesItsStepAlsoWithAByteWaiting) {
  // A polling loop that counts its passes counts time whatever arrives: status reads with a
  // byte waiting move the line's own time on by one step each, as those on a quiet line do,
  // and the clock follows it to within the lead of a run of reads.
  for (bool byteWaiting : {true, false}) {
    SCOPED_TRACE(byteWaiting ? "a byte waiting" : "a quiet line");
    StartPaced();
    if (byteWaiting) {
      ASSERT_EQ(write(Master, "x", 1), 1);
      WaitReadable(*Io);
    }
    const int64_t start = FakeNow;
    constexpr int kReads = 1000;
    for (int i = 0; i < kReads; ++i) ASSERT_EQ(Io->In(0x2FD) & 0x01, byteWaiting ? 0x01 : 0);
    EXPECT_NEAR(static_cast<double>(TimerNs()), kReads * TLinuxPortIO::kPollStep, 2'000);
    EXPECT_LE(FakeNow - start, kReads * TLinuxPortIO::kPollStep);
    EXPECT_GE(FakeNow - start,
              kReads * TLinuxPortIO::kPollStep - TLinuxPortIO::kPollLead - TLinuxPortIO::kPollStep);
    // The time passes in a few long waits, not a wait for every read.
    EXPECT_LE(Waits, kReads * TLinuxPortIO::kPollStep / TLinuxPortIO::kPollLead + 1);
    if (byteWaiting) {
      EXPECT_EQ(Io->In(0x2F8), 'x');  // still there for the data read
    }
  }
}

// The handshake's time-out, a count of timer samples below 10000 taken once a polling pass,
// lasts 40000 such ticks: about 2.9 s of the clock, spent in waits a lead apart.
TEST_F(PacedPortIOTest, ATimeOutCountedInPassesLastsItsTimeInFewWaits) {
  const int64_t start = FakeNow;
  int ticks = 0;
  long passes = 0;
  while (ticks < 40000) {
    ++passes;
    ASSERT_EQ(Io->In(0x2FD) & 0x01, 0);
    ticks += Sample(*Io) < 10000;
  }
  const double seconds = static_cast<double>(FakeNow - start) / 1e9;
  EXPECT_NEAR(seconds, 2.88, 0.15);
  EXPECT_NEAR(static_cast<double>(passes), 262'144, 262'144 * 0.05);
  EXPECT_LE(Waits, (FakeNow - start) / TLinuxPortIO::kPollLead + 1);
}

// Bytes written while the reads run ahead of the clock wait for their time and reach the line
// by the next wait, in order, one character time apart on the line's own time.
TEST_F(PacedPortIOTest, BytesWrittenInARunOfReadsReachTheLineByTheNextWait) {
  std::string sent;
  uint8_t next = 1;
  int waitsBefore = Waits;
  while (Waits == waitsBefore) {
    if (Io->In(0x2FD) & 0x20) Io->Out(0x2F8, next++);
  }
  // Up to the wait: one byte for each character time of the lead, the first at once.
  const int written = next - 1;
  EXPECT_NEAR(written, TLinuxPortIO::kPollLead / 520'833 + 1, 1);
  char buf[64];
  const ssize_t n = read(Master, buf, sizeof buf);
  ASSERT_EQ(n, written);
  for (int i = 0; i < written; ++i) EXPECT_EQ(buf[i], i + 1);
}

TEST_F(LinuxPortIOTest, ALineThatCameBackIsOpenedByTheNextSetUp) {
  HangUp();
  ASSERT_FALSE(Io->HasDevice());

  // Still gone: the attempt fails and the problem still says the line was lost.
  ASSERT_EQ(unlink((Dir + "/COM2").c_str()), 0);
  SetUp19200(*Io);
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_TRUE(Io->Problem().LineLost);

  // Back under the same name, on a new pseudo-terminal.
  close(Slave);
  ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(symlink(ptsname(Master), (Dir + "/COM2").c_str()), 0);
  SetUp19200(*Io);
  EXPECT_TRUE(Io->HasDevice());
  EXPECT_EQ(Io->Problem().Kind, K::None);
  EXPECT_FALSE(Io->Problem().LineLost);
}

TEST_F(LinuxPortIOTest, ReleaseLetsGoOfTheDeviceAndItsLock) {
  SetUp19200(*Io);
  ASSERT_TRUE(Io->HasDevice());
  ASSERT_TRUE(Exists(LockFile));
  Io->Release();
  EXPECT_FALSE(Io->HasDevice());
  EXPECT_FALSE(Exists(LockFile));
  // Another user gets it at once.
  auto other = Make();
  SetUp19200(*other);
  EXPECT_TRUE(other->HasDevice());
}

TEST_F(LinuxPortIOTest, TimerChannel2CountsDownByTwoWhileGated) {
  Io->Out(0x43, 0xB6);
  Io->Out(0x42, 0xFF);
  Io->Out(0x42, 0xFF);
  FakeNow += 5'000'000;  // gate still closed: the count waits
  EXPECT_EQ(Sample(*Io), 0xFFFF);
  Io->Out(0x61, Io->In(0x61) | 0x01);
  EXPECT_EQ(Sample(*Io), 0xFFFF);
  FakeNow += 1'000'000;  // 1,193 input clocks
  EXPECT_EQ(Sample(*Io), 0xFFFF - 2 * 1193);

  Io->Out(0x43, 0x86);  // a latched count does not move until it is read
  FakeNow += 1'000'000;
  uint8_t low = Io->In(0x42);
  EXPECT_EQ(Io->In(0x42) << 8 | low, 0xFFFF - 2 * 1193);
  EXPECT_EQ(Sample(*Io), 0xFFFF - 2 * 2386);

  Io->Out(0x61, Io->In(0x61) & ~0x01);
  FakeNow += 3'000'000;
  EXPECT_EQ(Sample(*Io), 0xFFFF - 2 * 2386);
}

TEST_F(LinuxPortIOTest, TimerRunsItsRangeEvery32768Clocks) {
  Io->Out(0x43, 0xB6);
  Io->Out(0x42, 0xFF);
  Io->Out(0x42, 0xFF);
  Io->Out(0x61, 0x01);
  int64_t start = FakeNow;
  FakeNow = start + 27'461'863;  // 32,767 input clocks
  EXPECT_EQ(Sample(*Io), 1);
  FakeNow = start + 27'462'701;  // 32,768
  EXPECT_EQ(Sample(*Io), 0xFFFF);

  // Over ten runs, sampled every microsecond, the count is below 10000 for 10000 / 65536 of
  // the time.
  int below = 0, samples = 0;
  for (FakeNow = start; FakeNow < start + 274'627'006; FakeNow += 1'000, ++samples)
    below += Sample(*Io) < 10000;
  EXPECT_NEAR(static_cast<double>(below) / samples, 10000.0 / 65536, 0.0005);
}

TEST_F(LinuxPortIOTest, Port61KeepsItsBits) {
  EXPECT_EQ(Io->In(0x61), 0x00);
  Io->Out(0x61, 0x03);
  EXPECT_EQ(Io->In(0x61), 0x03);
  Io->Out(0x61, 0x02);
  EXPECT_EQ(Io->In(0x61), 0x02);
}

}  // namespace
}  // namespace platform
