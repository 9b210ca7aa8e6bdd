// The terminal program while nothing happens, and how fast it wakes when something does. The
// program runs on a pseudo-terminal of its own (its screen output is read and dropped) in a
// fresh folder, both windows open, COM2 linked to a pseudo-terminal played here: silent, or
// the unit's 0xBE when a round asks for it.
//
//   idle wake-ups     voluntary context switches a second, from /proc/PID/status, over the
//                     idle time (default 60 s); a serial terminal program (picocom) on a silent
//                     line of its own beside it, when one is given
//   idle CPU          share of one core over the same time, from /proc/PID/schedstat
//   0xBE to request   95th percentile over the rounds (default 100) of the time from the
//                     unit's 0xBE to the first request byte 0x00, the program idle before each
//   SIGHUP to exit    from the signal to the process's end, and whether its LCK.. lock stayed;
//                     once more with a phone book change unsaved, which goes to its side file
//   terminal lost     the same from closing the terminal (the master side of its pty)
//   kalmir serve      idle wake-ups and CPU of the service on a silent COM2 of its own
//
// Usage: idle_bench [--seconds N] [--rounds N] [--picocom PATH] [--kalmir PATH --setup PATH]
// (the programs of this build by default). Prints figure and goal side by side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/bench_row.h"
#include "outlets/testing_loopback.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kalmir::bench::TableRow;
using kalmir::bench::TLine;

#ifdef KALMIR_BINARY
const char* KalmirPath = KALMIR_BINARY;
#else
const char* KalmirPath = "kalmir";
#endif
#ifdef KALMIR_SETUP
const char* SetupPath = KALMIR_SETUP;
#else
const char* SetupPath = "kalmir-setup";
#endif

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

void Row(const char* what, const std::string& figure, const std::string& goal, bool ok) {
  std::printf("%-40s %14s   goal %-12s %s\n", what, figure.c_str(), goal.c_str(),
              ok ? "ok" : "MISSED");
  std::fflush(stdout);
}

std::string Fixed(double value, const char* unit, int digits = 3) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", digits, value, unit);
  return text;
}

long StatusField(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// Nanoseconds the process has run on a processor.
long long CpuNs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  schedstat >> ns;
  return ns;
}

// A program on a pseudo-terminal of its own, its output drained by a thread until Stop.
class TOnTerminal {
 public:
  TOnTerminal(const std::string& folder, std::vector<std::string> argv) {
    winsize ws{25, 80, 0, 0};
    Pid = forkpty(&Master, nullptr, nullptr, &ws);
    if (Pid < 0) std::abort();
    if (Pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    Drain = std::thread([this] {
      char buf[4096];
      while (!Done) {
        pollfd p{Master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && read(Master, buf, sizeof buf) <= 0) break;
      }
    });
  }
  ~TOnTerminal() {
    StopDraining();
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Master >= 0) close(Master);
  }
  void StopDraining() {
    Done = true;
    if (Drain.joinable()) Drain.join();
  }
  // Sends what the user types.
  void Type(const std::string& keys) {
    if (write(Master, keys.data(), keys.size()) < 0) std::abort();
  }
  // Closes the terminal as a closed ssh session or a killed tmux session would.
  void CloseTerminal() {
    StopDraining();
    close(Master);
    Master = -1;
  }
  // Waits up to limit for the process to end; the time it took, or a negative value.
  double AwaitExit(TClock::time_point since, TClock::duration limit, int& status) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      const int ms =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
      poll(&p, 1, ms);
      close(pidfd);
    }
    const auto deadline = since + limit;
    while (waitpid(Pid, &status, WNOHANG) == 0) {
      if (TClock::now() > deadline) return -1;
      std::this_thread::sleep_for(100us);
    }
    const double took = Seconds(TClock::now() - since);
    Pid = -1;
    return took;
  }
  pid_t Pid = -1;
  int Master = -1;

 private:
  std::atomic<bool> Done{false};
  std::thread Drain;
};

std::string LockOf(const std::string& device) {
  return "/var/lock/LCK.." + device.substr(device.rfind('/') + 1);
}

struct TIdle {
  double Wakeups = -1;  // a second
  double Cpu = -1;      // % of one core
};

TIdle MeasureIdle(pid_t pid, double seconds) {
  const long w0 = StatusField(pid, "voluntary_ctxt_switches");
  const long long c0 = CpuNs(pid);
  const auto t0 = TClock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long w1 = StatusField(pid, "voluntary_ctxt_switches");
  const long long c1 = CpuNs(pid);
  const double took = Seconds(TClock::now() - t0);
  TIdle idle;
  if (w0 >= 0 && w1 >= 0) idle.Wakeups = (w1 - w0) / took;
  idle.Cpu = 100.0 * static_cast<double>(c1 - c0) / 1e9 / took;
  return idle;
}

std::string Image() {
  // 99 empty entries with their check byte: accepted, nothing appended.
  std::string image;
  for (int e = 0; e < 99; ++e) image += std::string("\xBB\xBB\xBB\xBB\x00\x00\x00", 7);
  unsigned sum = 0;
  for (unsigned char c : image) sum += c;
  image.push_back(static_cast<char>(sum & 0xFF));
  return "\xEB" + image;
}

// The 0xBE to first-request times of `rounds` announcements, each made once the program has
// slept a while after the last download and its beep.
std::vector<double> MeasureReaction(TLine& line, int rounds) {
  const std::string answer = Image();
  std::vector<double> took;
  for (int r = 0; r < rounds; ++r) {
    line.Drain();
    const unsigned char announce = 0xBE;
    const auto t0 = TClock::now();
    if (write(line.Unit, &announce, 1) != 1) std::abort();
    bool requested = false;
    while (!requested) {
      pollfd p{line.Unit, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return took;
      unsigned char buf[64];
      const ssize_t n = read(line.Unit, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) requested |= buf[i] == 0x00;
    }
    took.push_back(Seconds(TClock::now() - t0));
    if (write(line.Unit, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
      std::abort();
    // The download ends at once, the beep takes a second; then a while asleep.
    std::this_thread::sleep_for(1500ms);
  }
  return took;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// One program in a fresh folder, its COM2 a line played here.
struct TProgramRun {
  explicit TProgramRun(const std::string& root)
      : Folder(root + "/run"),
        Setup(std::system((std::string(SetupPath) + " " + Folder + " >/dev/null").c_str())),
        Line(Folder + "/COM2"),
        Program(Folder, {KalmirPath}) {
    std::this_thread::sleep_for(2s);  // start-up
  }
  std::string Folder;
  int Setup;
  TLine Line;
  TOnTerminal Program;
};

void ReportExit(const char* what, double took, const TLine& line, bool lockSeen) {
  const bool lockLeft = access(LockOf(line.Device).c_str(), F_OK) == 0;
  if (took < 0) {
    Row(what, "no exit in 5 s", "<= 50 ms", false);
    TableRow(what, 5000, "ms", 50);
    return;
  }
  Row(what, Fixed(took * 1000, "ms"), "<= 50 ms", took <= 0.050);
  TableRow(what, took * 1000, "ms", 50);
  if (lockSeen)
    Row("  ... its LCK.. lock file removed", lockLeft ? "left behind" : "removed", "removed",
        !lockLeft);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int rounds = 100;
  std::string picocom;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (flag == "--rounds")
      rounds = std::atoi(argv[i + 1]);
    else if (flag == "--picocom")
      picocom = argv[i + 1];
    else if (flag == "--kalmir")
      KalmirPath = argv[i + 1];
    else if (flag == "--setup")
      SetupPath = argv[i + 1];
    else {
      std::fprintf(stderr,
                   "usage: idle_bench [--seconds N] [--rounds N] [--picocom PATH] "
                   "[--kalmir PATH --setup PATH]\n");
      return 64;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("%s, idle %.0f s, %d announcements\n", KalmirPath, seconds, rounds);

  const std::string root = kalmir::bench::MakeFolder();
  {
    TProgramRun run(root);
    if (run.Setup != 0) {
      std::printf("kalmir-setup failed\n");
      return 1;
    }
    const bool lockSeen = access(LockOf(run.Line.Device).c_str(), F_OK) == 0;

    // picocom on a silent line of its own, measured over the same time.
    std::unique_ptr<TLine> picoLine;
    std::unique_ptr<TOnTerminal> pico;
    if (!picocom.empty()) {
      picoLine = std::make_unique<TLine>("");
      pico = std::make_unique<TOnTerminal>(
          root, std::vector<std::string>{picocom, "-q", "-b", "19200", "--noreset", "--nolock",
                                         picoLine->Device});
      std::this_thread::sleep_for(1s);
    }
    TIdle picoIdle;
    std::thread picoThread;
    if (pico) picoThread = std::thread([&] { picoIdle = MeasureIdle(pico->Pid, seconds); });
    const TIdle idle = MeasureIdle(run.Program.Pid, seconds);
    if (picoThread.joinable()) picoThread.join();

    Row("idle wake-ups (kalmir)", Fixed(idle.Wakeups, "/s"), "<= 0.1 /s", idle.Wakeups <= 0.1);
    if (pico)
      Row("idle wake-ups (picocom beside it)", Fixed(picoIdle.Wakeups, "/s"), "(reference)", true);
    else
      std::printf("%-40s %14s\n", "idle wake-ups (picocom beside it)", "n/a");
    Row("idle CPU (kalmir)", Fixed(idle.Cpu, "%", 4), "<= 0.05 %", idle.Cpu <= 0.05);
    TableRow("idle wake-ups (kalmir)", idle.Wakeups, "/s", 0.1);
    TableRow("idle CPU (kalmir)", idle.Cpu, "% of a core", 0.05);
    if (pico) TableRow("idle wake-ups (picocom beside it)", picoIdle.Wakeups, "/s", -1);

    const std::vector<double> reaction = MeasureReaction(run.Line, rounds);
    if (static_cast<int>(reaction.size()) < rounds)
      std::printf("only %zu of %d announcements were answered\n", reaction.size(), rounds);
    const double p95 = Percentile(reaction, 0.95);
    Row("0xBE to first request, p95", Fixed(p95 * 1000, "ms"), "<= 2 ms", p95 >= 0 && p95 <= 0.002);
    TableRow("0xBE to first request, p95", p95 < 0 ? 1e9 : p95 * 1000, "ms", 2);
    Row("0xBE to first request, median", Fixed(Percentile(reaction, 0.5) * 1000, "ms"), "(< 1 ms)",
        Percentile(reaction, 0.5) < 0.001);

    int status = 0;
    run.Program.StopDraining();
    const auto t0 = TClock::now();
    kill(run.Program.Pid, SIGHUP);
    const double took = run.Program.AwaitExit(t0, 5s, status);
    ReportExit("SIGHUP to exit", took, run.Line, lockSeen);
  }
  kalmir::bench::RemoveFolder(root);

  // With a phone book change unsaved: the end writes its side file first (flushed to disk).
  const std::string root3 = kalmir::bench::MakeFolder();
  {
    TProgramRun run(root3);
    // Alt-2, Ins, Tab to the number, Tab to the comment, Enter.
    for (const char* keys : {"\x1b"
                             "2",
                             "\x1b[2~", "\t", "7654321", "\t", "bench", "\r"}) {
      run.Program.Type(keys);
      std::this_thread::sleep_for(200ms);
    }
    const bool lockSeen = access(LockOf(run.Line.Device).c_str(), F_OK) == 0;
    int status = 0;
    run.Program.StopDraining();
    const auto t0 = TClock::now();
    kill(run.Program.Pid, SIGHUP);
    const double took = run.Program.AwaitExit(t0, 5s, status);
    ReportExit("SIGHUP to exit, phone book unsaved", took, run.Line, lockSeen);
    const bool saved = access((run.Folder + "/KALMIR.BOO.save").c_str(), F_OK) == 0;
    Row("  ... its side file written", saved ? "written" : "missing", "written", saved);
  }
  kalmir::bench::RemoveFolder(root3);

  const std::string root2 = kalmir::bench::MakeFolder();
  {
    TProgramRun run(root2);
    const bool lockSeen = access(LockOf(run.Line.Device).c_str(), F_OK) == 0;
    int status = 0;
    run.Program.StopDraining();
    const auto t0 = TClock::now();
    run.Program.CloseTerminal();
    const double took = run.Program.AwaitExit(t0, 5s, status);
    ReportExit("terminal lost to exit", took, run.Line, lockSeen);
  }
  kalmir::bench::RemoveFolder(root2);

  // kalmir serve in a fresh folder, its COM2 silent: a service on a small home server must
  // sleep as well as the terminal program, and the web page on changes nothing while nobody
  // looks at it.
  const std::string root4 = kalmir::bench::MakeFolder();
  const auto measureService = [&](const std::string& name, const std::string& http) {
    const std::string folder = root4 + "/" + name;
    if (std::system((std::string(SetupPath) + " " + folder + " >/dev/null").c_str()) != 0) {
      std::printf("kalmir-setup failed\n");
      return false;
    }
    TLine line(folder + "/COM2");
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (http.empty()) {
        execl(KalmirPath, KalmirPath, "serve", "--dir", folder.c_str(),
              static_cast<char*>(nullptr));
      } else {
        execl(KalmirPath, KalmirPath, "serve", "--dir", folder.c_str(), "--http", http.c_str(),
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    // Start-up, and the fetch that catches up with the silent unit (about 3 s to give up).
    std::this_thread::sleep_for(5s);
    const TIdle idle = MeasureIdle(pid, seconds);
    const std::string wakeups =
        "idle wake-ups (kalmir serve" + std::string(http.empty() ? "" : ", web page on") + ")";
    const std::string cpu =
        "idle CPU (kalmir serve" + std::string(http.empty() ? "" : ", web page on") + ")";
    Row(wakeups.c_str(), Fixed(idle.Wakeups, "/s"), "<= 0.1 /s",
        idle.Wakeups >= 0 && idle.Wakeups <= 0.1);
    Row(cpu.c_str(), Fixed(idle.Cpu, "%", 4), "<= 0.05 %", idle.Cpu <= 0.05);
    TableRow(wakeups.c_str(), idle.Wakeups, "/s", 0.1);
    TableRow(cpu.c_str(), idle.Cpu, "% of a core", 0.05);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return true;
  };
  if (!measureService("run", "")) return 1;
  if (!measureService("web", "127.0.0.1:" + std::to_string(kalmir::testing::FreePort()))) return 1;
  kalmir::bench::RemoveFolder(root4);
  return 0;
}
