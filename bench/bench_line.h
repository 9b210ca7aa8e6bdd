// The serial line the unit-link benchmarks run against: a temporary folder that stands for
// the device folder, COM2 in it linked to a pseudo-terminal (nobody at the far end, the
// benchmark itself playing the unit, or the simulated unit), and the Linux I/O backend
// pointed at that folder only. A benchmark cannot report a broken set-up through its
// measure, so any failure here aborts.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/serial/pc_io_linux.h"

namespace kalmir::bench {

// A fresh folder under /tmp.
inline std::string MakeFolder() {
  std::string dir = "/tmp/kalmir-bench-XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  return dir;
}

// Takes dir away with everything in it.
inline void RemoveFolder(const std::string& dir) {
  nftw(
      dir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 8,
      FTW_DEPTH | FTW_PHYS);
}

// The backend finds the ports in dir and keeps its locks there; a port without its name in
// dir falls back to a device that does not exist, never to the machine's own serial ports.
inline platform::TLinuxPortIOOptions PortsIn(const std::string& dir) {
  platform::TLinuxPortIOOptions options;
  options.DeviceFolder = dir;
  options.FallbackDevicePrefix = dir + "/nothing";
  options.LockFolder = dir;
  return options;
}

// Links dir/COM2 to the slave side of a fresh pseudo-terminal and returns the master, which
// the caller closes; what is written to the line is never read and nothing answers.
inline int LinkSilentLine(const std::string& dir) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
  close(slave);
  if (symlink(ptsname(master), (dir + "/COM2").c_str()) != 0) std::abort();
  return master;
}

// A line whose far end is held here, where a benchmark plays the unit: link (COM2 in a data
// folder, or nothing when empty) names the slave side, Unit is the far end (non-blocking).
// The slave stays open here too, so the line never hangs up while the program reopens it.
struct TLine {
  explicit TLine(const std::string& link) {
    if (openpty(&Unit, &Slave, nullptr, nullptr, nullptr) != 0) std::abort();
    Device = ptsname(Unit);
    if (!link.empty() && symlink(Device.c_str(), link.c_str()) != 0) std::abort();
    termios tio;
    tcgetattr(Slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(Slave, TCSANOW, &tio);
    fcntl(Unit, F_SETFL, fcntl(Unit, F_GETFL) | O_NONBLOCK);
  }
  ~TLine() {
    close(Unit);
    close(Slave);
  }
  TLine(const TLine&) = delete;
  TLine& operator=(const TLine&) = delete;
  // Throws away what the program has sent so far.
  void Drain() {
    char buf[1024];
    while (read(Unit, buf, sizeof buf) > 0) {
    }
  }
  int Unit = -1, Slave = -1;
  std::string Device;
};

// Runs the simulated unit (the program at path) with args, and waits up to five seconds for
// it to make link, its end of the line.
inline pid_t StartSimulator(const char* path, std::vector<std::string> args,
                            const std::string& link) {
  args.insert(args.begin(), path);
  const pid_t sim = fork();
  if (sim == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path, argv.data());
    _exit(127);
  }
  struct stat st;
  for (int i = 0; i < 5000 && stat(link.c_str(), &st) != 0; ++i) usleep(1000);
  return sim;
}

inline void StopSimulator(pid_t sim) {
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
}

}  // namespace kalmir::bench
