// The beep while a download holds the event loop: a beep starts, the loop runs 120 ms, then a
// download from a slow unit (the far end of a pseudo-terminal, played here: the acknowledgement,
// then the 694 image bytes a millisecond apart) holds the program for about 0.7 s, through the
// Linux I/O backend as in the program; then the loop runs until the beep is over.
//
//   console tone   the console tone's backend, its switches recorded instead of sent to a
//                  console: the worst gap between two tone starts off the tone's 50 ms
//                  (goal: 10 ms)
//   terminal bell  the backend that sounds each tone from the loop: tones sounded within
//                  40 ms of the one before, i.e. run together (goal: 0), how late into its 50 ms
//                  a tone sounded at worst (goal: 10 ms), and the tones left out
//
// Usage: beep_bench [--rounds N] (5 by default). Prints ROW lines for scripts/bench.sh's table.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_line.h"
#include "bench/bench_row.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/unitlink/beep.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"
#include "models/unitlink/testing_speaker.h"
#include "platform/process/event_loop.h"
#include "platform/serial/pc_io_linux.h"
#include "platform/sound/speaker.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kalmir::bench::TableRow;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// 99 empty entries with their check byte: accepted, nothing appended.
std::string Image() {
  std::string image;
  for (int e = 0; e < 99; ++e) image += std::string("\xBB\xBB\xBB\xBB\x00\x00\x00", 7);
  unsigned sum = 0;
  for (unsigned char c : image) sum += c;
  image.push_back(static_cast<char>(sum & 0xFF));
  return image;
}

// A unit that answers each request, and sends its image a byte a millisecond.
class TSlowUnit {
 public:
  explicit TSlowUnit(kalmir::bench::TLine& line) : Line(line), Thread([this] { Run(); }) {}
  ~TSlowUnit() {
    Done = true;
    Thread.join();
  }

 private:
  void Run() {
    const std::string image = Image();
    while (!Done) {
      pollfd p{Line.Unit, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      unsigned char buf[256];
      const ssize_t n = read(Line.Unit, buf, sizeof buf);
      if (n <= 0 || std::find(buf, buf + n, 0x00) == buf + n) continue;
      const unsigned char ack = 0xEB;
      if (write(Line.Unit, &ack, 1) != 1) continue;
      auto next = TClock::now();
      for (char byte : image) {
        next += 1ms;
        std::this_thread::sleep_until(next);
        if (write(Line.Unit, &byte, 1) != 1) break;
      }
      Line.Drain();
    }
  }
  kalmir::bench::TLine& Line;
  std::atomic<bool> Done{false};
  std::thread Thread;
};

struct TRound {
  TClock::time_point Beeped;
  std::vector<TClock::duration> Starts;  // of the tones that sounded, from the beep's start
  TClock::duration DownloadFrom{}, DownloadTo{};
};

// One beep with a download 120 ms into it; the tone starts heard through `heard`.
TRound BeepThroughADownload(platform::TEventLoop& loop,
                            const std::vector<TClock::time_point>& heard, std::mutex& lock) {
  TRound round;
  const auto start = TClock::now();
  round.Beeped = start;
  kalmir::Beep();
  while (TClock::now() < start + 120ms) loop.RunOnce(1);
  round.DownloadFrom = TClock::now() - start;
  tv::TCollection image(kalmir::kImageSize, 0);
  bool busy = false;
  kalmir::testing::TAppendingSink sink;
  if (kalmir::Download(image, busy, sink) != kalmir::TDownloadOutcome::Decoded) {
    std::printf("the download failed\n");
    std::exit(1);
  }
  round.DownloadTo = TClock::now() - start;
  while (loop.HasTimers()) loop.RunOnce();
  std::this_thread::sleep_for(100ms);  // the console tone's last switch
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& at : heard) round.Starts.push_back(at - start);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // scripts/bench.sh asks every program for a Google Benchmark report; this one has none.
    if (flag.rfind("--benchmark", 0) == 0) continue;
    if (flag == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: beep_bench [--rounds N]\n");
      return 64;
    }
  }
  const std::string dir = kalmir::bench::MakeFolder();
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) std::abort();
  std::FILE* log = std::fopen("KALMIR.OPS", "wb");
  const std::string leading(2 * sizeof(kalmir::TCallRecord), '\0');
  std::fwrite(leading.data(), 1, leading.size(), log);
  std::fclose(log);
  if (!kalmir::OpenCallLog()) std::abort();
  kalmir::bench::TLine line(dir + "/COM2");
  TSlowUnit unit(line);
  platform::TLinuxPortIO io(kalmir::bench::PortsIn(dir));
  kalmir::SetPortIO(&io);
  kalmir::InitPort(1);
  platform::TEventLoop loop;
  kalmir::SetBeepLoop(&loop);

  // The console tone: every switch but the one to silence starts a tone.
  {
    std::mutex lock;
    std::vector<TClock::time_point> heard;
    platform::SetSpeaker(platform::MakeConsoleToneSpeaker([&](unsigned long divisor) {
      std::lock_guard<std::mutex> guard(lock);
      if (divisor != 0) heard.push_back(TClock::now());
    }));
    double worst = 0, download = 0;
    for (int r = 0; r < rounds; ++r) {
      {
        std::lock_guard<std::mutex> guard(lock);
        heard.clear();
      }
      const TRound round = BeepThroughADownload(loop, heard, lock);
      download += Ms(round.DownloadTo - round.DownloadFrom);
      if (round.Starts.size() != 20) worst = std::max(worst, 1000.0);
      for (std::size_t i = 1; i < round.Starts.size(); ++i)
        worst = std::max(worst, std::abs(Ms(round.Starts[i] - round.Starts[i - 1]) - 50));
    }
    std::printf("console tone: downloads of %.0f ms in the beep, worst gap off 50 ms: %.2f ms\n",
                download / rounds, worst);
    TableRow("beep during a download, console tone: worst tone gap off 50 ms", worst, "ms", 10);
  }

  // The terminal bell: the loop sounds the tones.
  {
    kalmir::fixtures::TSpeakerLog speaker(false);
    std::mutex lock;
    long together = 0, sounded = 0;
    double latest = 0;
    for (int r = 0; r < rounds; ++r) {
      speaker.Tones.clear();
      std::vector<TClock::time_point> heard;
      const TRound round = BeepThroughADownload(loop, heard, lock);
      TClock::duration last = -1h;
      for (const auto& tone : speaker.Tones) {
        const auto at = tone.Start - round.Beeped;
        if (at - last < 40ms) ++together;
        latest = std::max(latest, Ms(at - 50ms * (at / 50ms)));
        last = at;
        ++sounded;
      }
    }
    std::printf("terminal bell: %ld tones sounded of %d, %ld run together, the latest %.2f ms\n",
                sounded, 20 * rounds, together, latest);
    TableRow("beep during a download, terminal bell: tones run together", together, "tones", 0);
    TableRow("beep during a download, terminal bell: latest tone into its 50 ms", latest, "ms", 10);
    TableRow("beep during a download, terminal bell: tones left out", 20.0 * rounds - sounded,
             "tones", -1);
  }

  kalmir::SetBeepLoop(nullptr);
  kalmir::SetPortIO(nullptr);
  platform::SetSpeaker(nullptr);
  kalmir::CallLogFile.Close();
  if (chdir(cwd) != 0) std::abort();
  kalmir::bench::RemoveFolder(dir);
  return 0;
}
