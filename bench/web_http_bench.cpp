// The web server asleep and awake: the loop's wake-ups with the server on and no connection,
// and with 1,000 idle keep-alive connections (each served one request first), with the memory
// those connections cost; and how soon one new event reaches 100 open event streams, from
// Send to the 100th client's read. The clients run in a thread of their own, as browsers
// would elsewhere; the server runs on the main thread's event loop as in the service.
// Arguments (such as bench.sh's --benchmark_out) are ignored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_limits.h"
#include "bench/bench_row.h"
#include "outlets/testing_loopback.h"
#include "web/http/web_server.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

class TBenchSite : public kalmir::TWebSite {
 public:
  void Handle(const kalmir::TWebRequest& request,
              std::shared_ptr<kalmir::TWebReply> reply) override {
    if (request.Path == "/events") {
      Streams.push_back(reply->StartEventStream());
      return;
    }
    kalmir::TWebResponse response;
    response.ContentType = "text/html; charset=utf-8";
    response.Body = "<!doctype html><title>KALMIR</title><p>ok</p>";
    reply->Respond(std::move(response));
  }
  std::vector<std::shared_ptr<kalmir::TEventStream>> Streams;
};

// Reads from fd until text holds part (blocking); false when the peer closed first.
bool ReadUntil(int fd, std::string& text, const std::string& part) {
  char buffer[4096];
  while (text.find(part) == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Runs the loop for the period; the number of times it woke (every return of a wait but the
// last one, which ends the period).
int WakeUps(platform::TEventLoop& loop, TClock::duration period) {
  const auto end = TClock::now() + period;
  int waits = 0;
  for (auto now = TClock::now(); now < end; now = TClock::now()) {
    const int left =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
    loop.RunOnce(left);
    ++waits;
  }
  return waits - 1;
}

// Runs the loop until done holds.
void RunUntil(platform::TEventLoop& loop, const std::atomic<bool>& done) {
  while (!done.load()) loop.RunOnce(5);
}

// 1,000 clients, each with one request answered and its connection kept; pause between two
// connects spreads their deadlines.
struct TIdleClients {
  std::vector<int> Fds = std::vector<int>(1000, -1);
  std::thread Thread;
  std::atomic<bool> Ready{false};

  void Open(uint16_t port, std::chrono::microseconds pause) {
    Thread = std::thread([this, port, pause] {
      const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      for (int& fd : Fds) {
        fd = kalmir::testing::ConnectLoopback(port);
        if (fd < 0) continue;
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer;
        ReadUntil(fd, answer, "<p>ok</p>");
        std::this_thread::sleep_for(pause);
      }
      Ready = true;
    });
  }
  ~TIdleClients() {
    if (Thread.joinable()) Thread.join();
    for (int fd : Fds) {
      if (fd >= 0) close(fd);
    }
  }
};

void BenchIdle() {
  TBenchSite site;
  {
    platform::TEventLoop loop;
    kalmir::TWebServerConfig config;
    config.MaxClients = 1000;
    kalmir::TWebServer server(loop, config, site, [](std::string_view) {});
    if (!server.Start().Ok()) {
      std::printf("web: cannot listen\n");
      return;
    }
    const int alone = WakeUps(loop, 5s);
    kalmir::bench::TableRow("web: idle wake-ups, server on, no connection (5 s)", alone, "wake-ups",
                            0);
    const double before = ResidentMb();
    TIdleClients clients;
    clients.Open(server.Port(), 0us);
    RunUntil(loop, clients.Ready);
    const std::size_t open = server.ConnectionCount();
    const double period = 10;
    const int idle = WakeUps(loop, std::chrono::seconds(static_cast<int>(period)));
    const double after = ResidentMb();
    std::printf(
        "web: %zu idle keep-alive connections, %d wake-ups in %.0f s, resident %.1f -> "
        "%.1f MB\n",
        open, idle, period, before, after);
    kalmir::bench::TableRow("web: 1000 idle keep-alive connections, wake-ups a second",
                            idle / period, "wake-ups/s", 1);
    kalmir::bench::TableRow("web: 1000 idle keep-alive connections, resident growth",
                            after - before, "MB", 20);
  }
  {
    // Their time-outs, spread over 3 s, are kept to whole seconds: one wake-up each.
    platform::TEventLoop loop;
    kalmir::TWebServerConfig config;
    config.MaxClients = 1000;
    config.RequestTimeout = 2s;
    kalmir::TWebServer server(loop, config, site, [](std::string_view) {});
    if (!server.Start().Ok()) return;
    TIdleClients clients;
    clients.Open(server.Port(), 3ms);
    RunUntil(loop, clients.Ready);
    const auto start = TClock::now();
    std::map<long long, int> perSecond;  // wake-ups in each second of the clock
    int wakeUps = 0;
    while (server.ConnectionCount() > 0 && TClock::now() - start < 10s) {
      loop.RunOnce(-1);
      ++wakeUps;
      ++perSecond[std::chrono::floor<std::chrono::seconds>(TClock::now().time_since_epoch())
                      .count()];
    }
    int most = 0;
    for (const auto& [second, count] : perSecond) most = std::max(most, count);
    std::printf(
        "web: 1000 connections timing out: %d wake-ups in %.2f s, at most %d in one "
        "second\n",
        wakeUps, Ms(TClock::now() - start) / 1000, most);
    kalmir::bench::TableRow("web: 1000 idle connections timing out, most wake-ups in a second",
                            most, "wake-ups", 1);
  }
}

void BenchEvents() {
  constexpr int kStreams = 100;
  constexpr int kRounds = 50;
  platform::TEventLoop loop;
  TBenchSite site;
  kalmir::TWebServerConfig config;
  config.MaxClients = 2 * kStreams;
  kalmir::TWebServer server(loop, config, site, [](std::string_view) {});
  if (!server.Start().Ok()) {
    std::printf("web: cannot listen\n");
    return;
  }
  std::vector<int> fds;
  std::atomic<bool> connected{false};
  std::atomic<int> round{0};       // the event the clients wait for
  std::atomic<int> roundsDone{0};  // rounds every client has read
  std::vector<TClock::time_point> lastRead(kRounds + 1);
  std::thread clients([&] {
    const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < kStreams; ++i) {
      const int fd = kalmir::testing::ConnectLoopback(server.Port());
      send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      std::string head;
      ReadUntil(fd, head, "\r\n\r\n");
      fds.push_back(fd);
    }
    connected = true;
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < kStreams; ++i) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u32 = static_cast<uint32_t>(i);
      epoll_ctl(epoll, EPOLL_CTL_ADD, fds[static_cast<std::size_t>(i)], &event);
    }
    std::vector<std::string> received(kStreams);
    for (int r = 1; r <= kRounds; ++r) {
      const std::string mark = "id: " + std::to_string(r) + "\n";
      int have = 0;
      std::vector<bool> got(kStreams, false);
      while (have < kStreams) {
        epoll_event events[64];
        const int n = epoll_wait(epoll, events, 64, 5000);
        if (n <= 0) break;
        for (int k = 0; k < n; ++k) {
          const auto i = events[k].data.u32;
          char buffer[4096];
          const ssize_t m = recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
          if (m > 0) received[i].append(buffer, static_cast<std::size_t>(m));
          if (!got[i] && received[i].find(mark) != std::string::npos) {
            got[i] = true;
            received[i].clear();
            ++have;
          }
        }
      }
      lastRead[static_cast<std::size_t>(r)] = TClock::now();
      roundsDone = r;
    }
    close(epoll);
  });
  RunUntil(loop, connected);
  for (int i = 0; i < 100 && site.Streams.size() < kStreams; ++i) loop.RunOnce(10);
  std::vector<double> times;
  for (int r = 1; r <= kRounds; ++r) {
    const std::string event = "id: " + std::to_string(r) +
                              "\nevent: call\ndata: {\"record\":" + std::to_string(r) +
                              ",\"number\":\"1234567\",\"name\":\"Иванов\"}\n\n";
    const auto sent = TClock::now();
    for (auto& stream : site.Streams) stream->Send(event);
    while (roundsDone.load() < r) loop.RunOnce(1);
    times.push_back(Ms(lastRead[static_cast<std::size_t>(r)] - sent));
    // The streams asleep again before the next call.
    for (int i = 0; i < 5; ++i) loop.RunOnce(1);
  }
  clients.join();
  std::sort(times.begin(), times.end());
  std::printf("web: a new event to %d streams: median %.3f ms, worst %.3f ms (%d rounds)\n",
              kStreams, times[times.size() / 2], times.back(), kRounds);
  kalmir::bench::TableRow("web: a new event to the 100th of 100 streams (median)",
                          times[times.size() / 2], "ms", 50);
  kalmir::bench::TableRow("web: a new event to the 100th of 100 streams (worst)", times.back(),
                          "ms", 50);
  for (int fd : fds) close(fd);
}

}  // namespace

int main() {
  kalmir::bench::RaiseDescriptorLimit(4096);
  BenchIdle();
  BenchEvents();
  return 0;
}
