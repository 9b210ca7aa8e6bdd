// How soon a new call reaches the outside: from handing it to the NCID feed to the CID: line
// arriving at 1, 100 and 1000 connected loopback clients, and from handing it to the MQTT
// publisher to the message arriving at a subscriber of a real mosquitto broker. The clients
// and the subscriber read in a thread of their own, as separate programs would; the outlets run
// on the main thread's event loop as in the service. Prints figure and goal side by side.
#include <mosquitto.h>
#include <poll.h>
#include <sys/epoll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_limits.h"
#include "outlets/mqtt_publisher.h"
#include "outlets/ncid_server.h"
#include "outlets/testing_outlets.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 50;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The figure beside its goal, and the same as a row of scripts/bench.sh's table.
void Row(const std::string& what, double figure, double goal, const char* unit = "ms") {
  std::printf("%-44s %9.3f %s   goal < %6.1f %s   %s\n", what.c_str(), figure, unit, goal, unit,
              figure < goal ? "ok" : "MISSED");
  std::printf("ROW\t%s\t%.3f\t%s\t%.1f\n", what.c_str(), figure, unit, goal);
}

// The feed with n clients: per round, the time until the first and until the last client has
// the whole line.
void BenchNcid(std::size_t n) {
  kalmir::bench::RaiseDescriptorLimit(2 * n + 256);
  platform::TEventLoop loop;
  kalmir::TNcidServerOptions options;
  options.Address = {"127.0.0.1", 0};
  options.MaxClients = n;
  options.CallLogLines = 0;
  kalmir::TNcidServer server(loop, options, nullptr, [](std::string_view) {});
  if (server.Start()) {
    std::printf("ncid: cannot listen\n");
    return;
  }
  std::vector<int> fds;
  for (std::size_t i = 0; i < n; ++i) {
    const int fd = kalmir::testing::ConnectLoopback(server.Port());
    if (fd < 0) {
      std::printf("ncid: only %zu clients could connect\n", i);
      break;
    }
    fds.push_back(fd);
  }
  while (server.ClientCount() < fds.size()) loop.RunOnce(10);
  // Drain the start-up before timing anything.
  for (int fd : fds) {
    std::string got;
    char buffer[4096];
    while (got.find("300 End of connection startup\r\n") == std::string::npos) {
      const ssize_t r = recv(fd, buffer, sizeof buffer, 0);
      if (r <= 0) break;
      got.append(buffer, static_cast<std::size_t>(r));
      loop.RunOnce(0);
    }
  }

  const std::string line =
      "CID: *DATE*12242024*TIME*1031*LINE*HOME*NMBR*1234567*MESG*NONE*NAME*Иванов*";
  const std::size_t want = line.size() + 2;
  std::atomic<int> round{-1};
  std::atomic<std::size_t> done{0};
  std::vector<TClock::time_point> first(kRounds), last(kRounds);
  // The clients' side costs as little as it can (epoll), so the figure is the feed's.
  std::thread readers([&] {
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = i;
      epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &ev);
    }
    std::vector<epoll_event> ready(fds.size());
    for (int r = 0; r < kRounds; ++r) {
      while (round.load() < r) std::this_thread::yield();
      std::vector<std::size_t> have(fds.size(), 0);
      std::size_t complete = 0;
      while (complete < fds.size()) {
        const int count = epoll_wait(ep, ready.data(), static_cast<int>(ready.size()), 5000);
        if (count <= 0) break;
        for (int k = 0; k < count; ++k) {
          const std::size_t i = ready[k].data.u64;
          char buffer[512];
          const ssize_t got = recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
          if (got <= 0) continue;
          have[i] += static_cast<std::size_t>(got);
          if (have[i] == want) {
            const auto now = TClock::now();
            if (complete == 0) first[r] = now;
            last[r] = now;
            ++complete;
          }
        }
      }
      done.store(r + 1);
    }
    close(ep);
  });
  std::vector<double> toFirst, toLast, handedOver;
  for (int r = 0; r < kRounds; ++r) {
    std::this_thread::sleep_for(2ms);
    const auto start = TClock::now();
    round.store(r);
    server.Broadcast(line);
    handedOver.push_back(Ms(TClock::now() - start));
    while (done.load() <= static_cast<std::size_t>(r)) loop.RunOnce(1);
    toFirst.push_back(Ms(first[r] - start));
    toLast.push_back(Ms(last[r] - start));
  }
  readers.join();
  for (int fd : fds) close(fd);
  // A call that shows up within 50 ms is instantaneous to a person. The time Broadcast holds
  // the loop (one send per client; the kernel's loopback send is most of it) must stay short
  // enough for the screen that may share the loop to feel no pause: 20 ms.
  const double goal = 50.0;
  Row("ncid: program busy handing it to " + std::to_string(n) + " clients", Median(handedOver),
      20.0);
  Row("ncid: call to first of " + std::to_string(n) + " clients (median)", Median(toFirst), goal);
  Row("ncid: call to last of " + std::to_string(n) + " clients (median)", Median(toLast), goal);
}

// Resident memory of this process now, in MB.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

// Clients that connect and never read, with the longest start-up log there is and a new call
// after each one connects, so that each has its start-up cut from a log the next call made
// old: what the feed's memory grows by while they hang on.
void BenchStuckClients() {
  constexpr std::size_t kClients = 200;
  constexpr std::size_t kLogLines = 32767;
  kalmir::bench::RaiseDescriptorLimit(2 * kClients + 256);
  std::vector<std::string> log;
  for (std::size_t i = 0; i < kLogLines; ++i) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "CIDLOG: *DATE*0101%04zu*TIME*%02zu%02zu*LINE*HOME*NMBR*%07zu*MESG*NONE*NAME*NO "
                  "NAME*",
                  2000 + i % 25, i % 24, i % 60, i);
    log.push_back(line);
  }
  platform::TEventLoop loop;
  kalmir::TNcidServerOptions options;
  options.Address = {"127.0.0.1", 0};
  options.MaxClients = kClients;
  options.CallLogLines = kLogLines;
  std::size_t dropped = 0;
  kalmir::TNcidServer server(
      loop, options, [&](std::size_t) { return log; },
      [&](std::string_view line) { dropped += line.find("dropped") != std::string_view::npos; });
  if (server.Start()) {
    std::printf("ncid: cannot listen\n");
    return;
  }
  const double before = ResidentMb();
  std::vector<int> fds;
  for (std::size_t i = 0; i < kClients; ++i) {
    const int fd = kalmir::testing::ConnectLoopback(server.Port(), 4096);
    if (fd < 0) break;
    fds.push_back(fd);
    const auto until = TClock::now() + 2s;
    while (server.ClientCount() + dropped < fds.size() && TClock::now() < until) loop.RunOnce(10);
    server.Broadcast("CID: *DATE*12242024*TIME*1031*LINE*HOME*NMBR*" + std::to_string(i) +
                     "*MESG*NONE*NAME*-*");
    loop.RunOnce(0);
  }
  const double grown = ResidentMb() - before;
  std::printf("ncid: %zu stuck clients, %zu dropped, %zu still connected\n", fds.size(), dropped,
              server.ClientCount());
  for (int fd : fds) close(fd);
  // One log of 32,767 lines is some 2.5 MB; the clients may hold at most their output bound
  // each beyond it, and stuck ones are let go.
  Row("ncid: memory of " + std::to_string(kClients) + " stuck clients, ncid_log 32767", grown, 64.0,
      "MB");
}

// Clients that connect and leave again and again, as a client in a reconnect loop does: the
// lines the feed logs for them within the minute (they are counted, not logged one by one).
void BenchConnectLines() {
  constexpr int kCycles = 10000;
  platform::TEventLoop loop;
  kalmir::TNcidServerOptions options;
  options.Address = {"127.0.0.1", 0};
  options.CallLogLines = 0;
  std::size_t lines = 0;
  kalmir::TNcidServer server(loop, options, nullptr, [&](std::string_view) { ++lines; });
  if (server.Start()) {
    std::printf("ncid: cannot listen\n");
    return;
  }
  lines = 0;
  const auto start = TClock::now();
  for (int i = 0; i < kCycles; ++i) {
    const int fd = kalmir::testing::ConnectLoopback(server.Port());
    while (server.ClientCount() == 0) loop.RunOnce(10);
    close(fd);
    while (server.ClientCount() != 0) loop.RunOnce(10);
  }
  std::printf("ncid: %d connects and disconnects in %.0f ms\n", kCycles, Ms(TClock::now() - start));
  Row("ncid: log lines for " + std::to_string(kCycles) + " connects within a minute",
      static_cast<double>(lines), 1.5, "lines");
}

void BenchMqtt() {
  kalmir::testing::TBroker broker;
  if (!broker.Start()) {
    std::printf("mqtt: the broker did not start\n");
    return;
  }
  mosquitto_lib_init();
  std::atomic<int> received{0};
  std::vector<TClock::time_point> arrived(kRounds);
  std::atomic<bool> subscribed{false};
  struct TState {
    std::atomic<int>* Received;
    std::vector<TClock::time_point>* Arrived;
    std::atomic<bool>* Subscribed;
  } state{&received, &arrived, &subscribed};
  mosquitto* sub = mosquitto_new(nullptr, true, &state);
  mosquitto_connect_callback_set(
      sub, [](mosquitto* m, void*, int) { mosquitto_subscribe(m, nullptr, "kalmir/call", 1); });
  mosquitto_subscribe_callback_set(sub, [](mosquitto*, void* s, int, int, const int*) {
    static_cast<TState*>(s)->Subscribed->store(true);
  });
  mosquitto_message_callback_set(sub, [](mosquitto*, void* s, const mosquitto_message*) {
    auto& st = *static_cast<TState*>(s);
    const int i = st.Received->load();
    if (i < kRounds) (*st.Arrived)[i] = TClock::now();
    st.Received->store(i + 1);
  });
  mosquitto_connect(sub, "127.0.0.1", broker.Port(), 60);
  mosquitto_loop_start(sub);
  while (!subscribed.load()) std::this_thread::sleep_for(1ms);

  platform::TEventLoop loop;
  kalmir::TMqttOptions options;
  options.Broker = {false, "127.0.0.1", broker.Port()};
  kalmir::TMqttPublisher publisher(loop, options, [](std::string_view) {});
  publisher.Start();
  while (!publisher.Connected()) loop.RunOnce(10);
  std::vector<double> times;
  for (int r = 0; r < kRounds; ++r) {
    std::this_thread::sleep_for(2ms);
    const auto start = TClock::now();
    publisher.Publish("{\"number\":\"1234567\",\"name\":\"Иванов\",\"line\":\"-\"}");
    while (received.load() <= r) loop.RunOnce(1);
    times.push_back(Ms(arrived[r] - start));
  }
  mosquitto_disconnect(sub);
  mosquitto_loop_stop(sub, false);
  mosquitto_destroy(sub);
  Row("mqtt: call to subscriber (median)", Median(times), 10.0);
}

}  // namespace

int main() {
  std::printf("%d rounds each, loopback\n", kRounds);
  for (std::size_t n : {1, 100, 1000}) BenchNcid(n);
  BenchStuckClients();
  BenchConnectLines();
  BenchMqtt();
  return 0;
}
