// Noise on the line that passes the check byte by chance must never put a call in the log
// that no unit could have made. Two rows of figures:
//
//   serve     the real `kalmir serve --dir FOLDER --verbose` on the simulated unit while it
//             floods the line (`flood SECONDS`: random bytes at the line rate, the unit's 0xBE
//             every 256th, no real answer), for --seconds (default 60 s, so that a run of
//             scripts/bench.sh stays short; the full figure is --seconds 600, ten minutes).
//             Every announcement in the flood is a fetch whose handshake takes a random 0xEB
//             for the acknowledgement and 694 random bytes for the image, about two images a
//             second. Afterwards KALMIR.OPS is read: the calls appended whose clock no unit
//             shows (goal: none), the calls appended at all, and the fetches the service made.
//   download  the same noise without the line's pace: Download (models/unitlink/download.h)
//             against a port that plays the flood's byte stream as fast as it is read, for
//             --images downloads (default 200,000: what more than a day of flood
//             brings, in a few seconds), into a real call log. Reported: the calls appended
//             whose clock no unit shows (goal: none), the images that passed the check byte,
//             those of them that were fetched again for an odd clock, and every outcome.
//
// Usage: noise_flood_bench [--seconds N] [--images N], on the programs of this build; Google
// Benchmark's flags, which scripts/bench.sh passes to every program, are ignored. Prints the
// rows of scripts/bench.sh's table. The simulator, the service and the folders go at the end;
// every wait is bounded.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"
#include "models/calllog/testing_call_sink.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"
#include "models/unitlink/testing_image.h"
#include "platform/serial/pc_io.h"

namespace {

using namespace std::chrono_literals;

void Row(const std::string& what, double figure, const char* unit, double goal = -1) {
  if (goal >= 0) {
    std::printf("%-64s %10.0f %s  goal <= %g  %s\n", what.c_str(), figure, unit, goal,
                figure <= goal ? "ok" : "MISSED");
    std::printf("ROW\t%s\t%.0f\t%s\t%g\n", what.c_str(), figure, unit, goal);
  } else {
    std::printf("%-64s %10.0f %s\n", what.c_str(), figure, unit);
    std::printf("ROW\t%s\t%.0f\t%s\n", what.c_str(), figure, unit);
  }
  std::fflush(stdout);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The calls of a call log file after its two leading records: how many, and how many of them
// have a clock no unit shows.
struct TLogCount {
  long Calls = 0, Impossible = 0;
};

TLogCount CountLog(const std::string& bytes) {
  TLogCount count;
  const std::size_t records = bytes.size() / sizeof(kalmir::TCallRecord);
  for (std::size_t r = 2; r < records; ++r) {
    kalmir::TCallRecord rec;
    std::memcpy(&rec, bytes.data() + r * sizeof rec, sizeof rec);
    ++count.Calls;
    if (!kalmir::fixtures::RecordClockPossible(rec)) ++count.Impossible;
  }
  return count;
}

long CountLines(const std::string& text, const std::string& with) {
  long n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(with) != std::string::npos) ++n;
  return n;
}

bool AwaitText(const std::string& path, const std::string& text, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ReadAll(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

#if defined(KALMIR_BINARY) && defined(KALMIR_SETUP) && defined(KALMIR_UNITSIM)
bool FloodTheService(int seconds) {
  const std::string root = kalmir::bench::MakeFolder();
  const std::string run = root + "/run";
  if (std::system((std::string(KALMIR_SETUP) + " " + run + " >/dev/null").c_str()) != 0) {
    std::printf("kalmir-setup failed\n");
    return false;
  }
  const std::string control = run + "/unit.ctl", unitLog = run + "/unit.log";
  const std::string serveLog = run + "/serve.log";
  const pid_t sim = kalmir::bench::StartSimulator(
      KALMIR_UNITSIM,
      {"--link", run + "/COM2", "--control", control, "--no-stdin", "--log", unitLog},
      run + "/COM2");
  const pid_t serve = fork();
  if (serve == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int log = open(serveLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log, 2);
    execl(KALMIR_BINARY, KALMIR_BINARY, "serve", "--dir", run.c_str(), "--verbose",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  bool ok = AwaitText(serveLog, "listening to the unit on", 10s);
  if (!ok) std::printf("the service did not take the port\n");
  struct stat st;
  for (int i = 0; ok && i < 50 && stat(control.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(100ms);
  if (ok) {
    std::ofstream(control) << "flood " << seconds << "\n";
    ok = AwaitText(unitLog, "flood over", std::chrono::seconds(seconds + 30));
    if (!ok) std::printf("the flood did not end\n");
  }
  // The fetch under way when the flood ended finds the unit quiet and answering again.
  std::this_thread::sleep_for(5s);
  kill(serve, SIGTERM);
  waitpid(serve, nullptr, 0);
  kalmir::bench::StopSimulator(sim);

  if (ok) {
    const TLogCount log = CountLog(ReadAll(run + "/KALMIR.OPS"));
    const std::string text = ReadAll(serveLog);
    const std::string what = "serve, " + std::to_string(seconds) + " s of flood: ";
    Row(what + "impossible calls appended", static_cast<double>(log.Impossible), "calls", 0);
    Row(what + "calls appended", static_cast<double>(log.Calls), "calls");
    Row(what + "fetches", static_cast<double>(CountLines(text, "ms in all")), "fetches");
  }
  kalmir::bench::RemoveFolder(root);
  return ok;
}
#endif

// The flood's byte stream as a UART and timer channel 2 that never wait: a received byte is
// always there, the transmitter always free, and every timer sample a tick of a new run, so
// the handshake's time-out is 40000 looks at the line away.
class TFloodPortIO : public platform::TPortIO {
 public:
  explicit TFloodPortIO(uint32_t seed) : Random(seed) {}

  uint8_t In(uint16_t port) override {
    if (port == 0x2FD) return 0x21;
    if (port == 0x2F8) {
      ++Sent;
      return Sent % 256 == 0 ? kalmir::kUnitAnnounce : static_cast<uint8_t>(Random() & 0xFF);
    }
    if (port == 0x42) return static_cast<uint8_t>(LatchRead++ == 0 ? Latched : Latched >> 8);
    if (port == 0x61) return Port61;
    return 0xFF;
  }
  void Out(uint16_t port, uint8_t value) override {
    if (port == 0x61) Port61 = value;
    if (port == 0x43 && value == 0x86) {
      LatchRead = 0;
      Latched = static_cast<uint16_t>(Samples++ % 2);
    }
  }
  void Cli() override {}
  void Sti() override {}
  bool HasDevice() const override { return true; }

 private:
  std::mt19937 Random;
  long Sent = 0, Samples = 0;
  uint8_t Port61 = 0;
  int LatchRead = 0;
  uint16_t Latched = 0;
};

bool FloodTheDownload(long images) {
  const std::string root = kalmir::bench::MakeFolder();
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(root.c_str()) != 0) std::abort();
  std::ofstream("KALMIR.OPS", std::ios::binary)
      << std::string(2 * sizeof(kalmir::TCallRecord), '\0');
  if (!kalmir::OpenCallLog()) std::abort();
  kalmir::Settings.RememberFlags = 3;  // keep every kind of number: the most that can go in

  // Every image the exchange brings whole, by watching the port: the image bytes are the 694
  // data reads after an 0xEB read in the handshake.
  class TCountingPortIO : public TFloodPortIO {
   public:
    using TFloodPortIO::TFloodPortIO;
    uint8_t In(uint16_t port) override {
      const uint8_t value = TFloodPortIO::In(port);
      if (port == 0x2F8) {
        if (Left > 0) {
          Sum = static_cast<uint8_t>(Sum + (Left > 1 ? value : 0));
          if (--Left == 0) {
            ++Whole;
            if (Sum == value) ++Passed;
          }
        } else if (value == kalmir::kUnitAcknowledge) {
          Left = kalmir::kImageSize;
          Sum = 0;
        }
      }
      return value;
    }
    int Left = 0;
    uint8_t Sum = 0;
    long Whole = 0, Passed = 0;
  };
  TCountingPortIO io(20270103);
  kalmir::SetPortIO(&io);
  kalmir::InitPort(1);
  tv::TCollection image(kalmir::kImageSize, 0);
  bool busy = false;
  kalmir::testing::TAppendingSink sink;
  long outcomes[4] = {};
  long askedAgain = 0;
  for (long i = 0; i < images; ++i) {
    const long wholeBefore = io.Whole;
    const kalmir::TDownloadOutcome outcome = kalmir::Download(image, busy, sink);
    ++outcomes[static_cast<int>(outcome)];
    if (io.Whole - wholeBefore > 1) ++askedAgain;
  }
  kalmir::SetPortIO(nullptr);
  kalmir::CallLogFile.Close();
  const TLogCount log = CountLog(ReadAll("KALMIR.OPS"));
  if (chdir(cwd) != 0) std::abort();
  kalmir::bench::RemoveFolder(root);

  const std::string what = "download, " + std::to_string(images) + " fetches of noise: ";
  Row(what + "impossible calls appended", static_cast<double>(log.Impossible), "calls", 0);
  Row(what + "calls appended", static_cast<double>(log.Calls), "calls");
  Row(what + "images whole", static_cast<double>(io.Whole), "images");
  Row(what + "images passing the check byte", static_cast<double>(io.Passed), "images");
  Row(what + "downloads that asked again", static_cast<double>(askedAgain), "downloads");
  Row(what + "decoded", static_cast<double>(outcomes[0]), "downloads");
  Row(what + "check sum failures", static_cast<double>(outcomes[2]), "downloads");
  Row(what + "link failures", static_cast<double>(outcomes[1]), "downloads");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  long images = 200000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (arg == "--images" && i + 1 < argc) {
      images = std::atol(argv[++i]);
    } else if (arg.rfind("--benchmark", 0) != 0) {
      std::fprintf(stderr, "usage: noise_flood_bench [--seconds N] [--images N]\n");
      return 2;
    }
  }
  if (seconds < 1 || images < 1) {
    std::fprintf(stderr, "noise_flood_bench: --seconds and --images take a positive count\n");
    return 2;
  }
  bool ok = FloodTheDownload(images);
#if defined(KALMIR_BINARY) && defined(KALMIR_SETUP) && defined(KALMIR_UNITSIM)
  ok = FloodTheService(seconds) && ok;
#else
  std::printf("no kalmir, kalmir-setup or kalmir-unitsim in this build: serve rows left out\n");
#endif
  return ok ? 0 : 1;
}
