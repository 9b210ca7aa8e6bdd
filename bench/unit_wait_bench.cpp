// What waiting on the unit costs, in CPU: the link polls the UART's status, and the Linux
// backend must make that polling sleep in the kernel, not spin.
//
//   silent fetch CPU    a download from a unit that never answers (the far end of the line
//                       reads every request byte and says nothing), through the Linux I/O
//                       backend: the processor time of the fetch over its wall-clock time, the
//                       handshake's whole time-out (goal: at most 1 % of a core)
//   serve flood CPU     kalmir serve on the simulated unit flooding the line with random bytes
//                       at the line rate (0xBE among them, so the service keeps fetching): the
//                       service's processor time over the flood (default 60 s; goal: at most
//                       5 % of a core)
//
// Usage: unit_wait_bench [--seconds N] [--fetches N] [--kalmir PATH --setup PATH
// --unitsim PATH] (the programs of this build by default). Prints ROW lines for
// scripts/bench.sh's table.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_line.h"
#include "bench/bench_row.h"
#include "models/calllog/testing_call_sink.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"
#include "platform/serial/pc_io_linux.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kalmir::bench::TableRow;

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
#ifdef KALMIR_UNITSIM
const char* UnitsimPath = KALMIR_UNITSIM;
#else
const char* UnitsimPath = "kalmir-unitsim";
#endif

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Nanoseconds the process has run on a processor.
long long CpuNs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  schedstat >> ns;
  return ns;
}

void SilentFetch(int fetches) {
  const std::string dir = kalmir::bench::MakeFolder();
  kalmir::bench::TLine line(dir + "/COM2");
  // A unit that hears every request and never answers.
  std::atomic<bool> done{false};
  std::thread unit([&] {
    char buf[256];
    while (!done) {
      pollfd p{line.Unit, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(line.Unit, buf, sizeof buf) < 0)
        std::this_thread::sleep_for(1ms);
    }
  });
  double cpu = 0, wall = 0;
  {
    platform::TLinuxPortIO io(kalmir::bench::PortsIn(dir));
    kalmir::SetPortIO(&io);
    kalmir::InitPort(1);
    if (!io.HasDevice()) std::abort();
    tv::TCollection image(kalmir::kImageSize, 0);
    bool busy = false;
    kalmir::testing::TAppendingSink sink;
    for (int i = 0; i < fetches; ++i) {
      const double c0 = ThreadCpuSeconds();
      const auto t0 = TClock::now();
      if (kalmir::Download(image, busy, sink) != kalmir::TDownloadOutcome::LinkFailed) std::abort();
      wall += Seconds(TClock::now() - t0);
      cpu += ThreadCpuSeconds() - c0;
    }
    kalmir::SetPortIO(nullptr);
  }
  done = true;
  unit.join();
  kalmir::bench::RemoveFolder(dir);
  std::printf("silent fetch: %d fetches, %.3f s each, %.4f s of CPU each\n", fetches,
              wall / fetches, cpu / fetches);
  TableRow("silent fetch, time", wall / fetches, "s", -1);
  TableRow("silent fetch, CPU", 100 * cpu / wall, "% of a core", 1);
}

void ServeFlood(double seconds) {
  const std::string root = kalmir::bench::MakeFolder();
  const std::string folder = root + "/run";
  if (std::system((std::string(SetupPath) + " " + folder + " >/dev/null").c_str()) != 0) {
    std::printf("kalmir-setup failed\n");
    std::exit(1);
  }
  const std::string link = folder + "/COM2";
  const std::string control = root + "/control";
  if (mkfifo(control.c_str(), 0600) != 0) std::abort();
  const pid_t sim = kalmir::bench::StartSimulator(
      UnitsimPath, {"--link", link, "--control", control, "--no-stdin", "--log", "/dev/null"},
      link);
  const pid_t serve = fork();
  if (serve == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(KalmirPath, KalmirPath, "serve", "--dir", folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(2s);  // start-up
  const int commands = open(control.c_str(), O_WRONLY);
  if (commands < 0) std::abort();
  // The flood runs a little longer than the measure, so the measure sees nothing else.
  const std::string flood = "flood " + std::to_string(static_cast<int>(seconds) + 2) + "\n";
  if (write(commands, flood.data(), flood.size()) != static_cast<ssize_t>(flood.size()))
    std::abort();
  std::this_thread::sleep_for(500ms);
  const long long c0 = CpuNs(serve);
  const auto t0 = TClock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long long c1 = CpuNs(serve);
  const double took = Seconds(TClock::now() - t0);
  const double cpu = static_cast<double>(c1 - c0) / 1e9;
  close(commands);
  kill(serve, SIGTERM);
  waitpid(serve, nullptr, 0);
  kalmir::bench::StopSimulator(sim);
  kalmir::bench::RemoveFolder(root);
  std::printf("kalmir serve under a flood: %.1f s, %.3f s of CPU\n", took, cpu);
  TableRow("kalmir serve under a byte flood, CPU", 100 * cpu / took, "% of a core", 5);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int fetches = 3;
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    // scripts/bench.sh asks every program for a Google Benchmark report; this one has none.
    if (flag.rfind("--benchmark", 0) == 0) {
      --i;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s wants a value\n", flag.c_str());
      return 64;
    }
    if (flag == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (flag == "--fetches")
      fetches = std::atoi(argv[i + 1]);
    else if (flag == "--kalmir")
      KalmirPath = argv[i + 1];
    else if (flag == "--setup")
      SetupPath = argv[i + 1];
    else if (flag == "--unitsim")
      UnitsimPath = argv[i + 1];
    else {
      std::fprintf(stderr,
                   "usage: unit_wait_bench [--seconds N] [--fetches N] [--kalmir PATH "
                   "--setup PATH --unitsim PATH]\n");
      return 64;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  if (fetches > 0) SilentFetch(fetches);
  if (seconds > 0) ServeFlood(seconds);
  return 0;
}
