// How soon a call the unit announces reaches the outside through the real service: from the
// last byte of the unit's memory image on the line to the CID: line of that call at the last
// of 1, 100 and 1000 connected NCID clients, and to its MQTT message at a subscriber.
//
// The program measured is `kalmir serve --dir FOLDER`, the built binary, in a folder made by
// kalmir-setup whose log already holds kLogCalls calls (so every client's start-up streams a
// full call log), with a kalmir.conf that turns on the NCID feed on a free loopback port and
// MQTT to a mosquitto broker started here on another. COM2 in the folder is a pseudo-terminal
// whose far end is played here as the unit: 0xBE, the wait for the request byte 0x00, then
// 0xEB and the 694-byte image at the unit's 19,200 baud (one byte every 520.8 us), holding one
// call not seen before ahead of those of the earlier rounds, as the unit's memory would. The
// clock starts right after the last byte is written, so the figure takes in the download's
// end, the decode, the durable append (fdatasync) and the fan-out to every outlet.
//
// The NCID clients are separate sockets read by four threads with an epoll set each, as
// separate programs would read them; the subscriber is a libmosquitto client with a thread of
// its own. Each client count gets a fresh set of clients, every one past its start-up
// ("300 End of connection startup") before the first round. A round is done when every client
// has the call's CID: line (or has been dropped) and the subscriber has its message, or after
// kRoundLimit. Also reported, without goals: the time until the last of the N clients has its
// start-up, the same figures at one client with the image written all at once (no line time,
// so the program's own pace of reading the line shows), and the service's resident memory
// with each set of clients connected.
//
// Usage: serve_outlets_bench [--rounds N] (default 40), on the programs of this build; Google
// Benchmark's flags, which scripts/bench.sh passes to every program, are ignored. Prints
// figure and goal side by side, and the rows of scripts/bench.sh's table. Loopback only; every
// wait is bounded; the service, the broker and the folder go at the end.
#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_call_log.h"
#include "bench/bench_limits.h"
#include "bench/bench_line.h"
#include "models/unitlink/testing_image.h"
#include "outlets/testing_outlets.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kalmir::bench::TLine;

// Calls in the log before the service starts: as many as a client's start-up sends by default.
constexpr long kLogCalls = 500;
constexpr int kReaderThreads = 4;
constexpr int kMaxClients = 2048;  // ncid_max_clients: room for a set that is still closing
constexpr std::size_t kClientCounts[] = {1, 100, 1000};
// Ten bits a byte at 19,200 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(520'833);
constexpr auto kRoundLimit = 10s;
constexpr auto kStartupLimit = 60s;
constexpr const char* kTopic = "kalmir";

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest rank: the smallest figure that at least p of the figures do not exceed.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p * v.size())));
  return v[std::min(v.size(), rank) - 1];
}

// The figure beside its goal (a ceiling; <= 0: none), and the same as a row of
// scripts/bench.sh's table.
void Row(const std::string& what, double figure, const char* unit, double goal) {
  if (goal > 0) {
    std::printf("%-62s %9.2f %-2s  goal <= %5.0f %-2s  %s\n", what.c_str(), figure, unit, goal,
                unit, figure <= goal ? "ok" : "MISSED");
    std::printf("ROW\t%s\t%.3f\t%s\t%g\n", what.c_str(), figure, unit, goal);
  } else {
    std::printf("%-62s %9.2f %s\n", what.c_str(), figure, unit);
    std::printf("ROW\t%s\t%.3f\t%s\n", what.c_str(), figure, unit);
  }
  std::fflush(stdout);
}

void Note(const std::string& text) {
  std::printf("  note: %s\n", text.c_str());
  std::fflush(stdout);
}

// Waits up to limit for done(); true when it held.
template <typename TDone>
bool WaitFor(TDone done, TClock::duration limit, TClock::duration step = 200us) {
  const auto until = TClock::now() + limit;
  while (!done()) {
    if (TClock::now() >= until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The NCID clients: each a socket of its own, read by one of a few threads.
class TClientPool {
 public:
  TClientPool() {
    for (int t = 0; t < kReaderThreads; ++t) {
      Epolls_.push_back(epoll_create1(EPOLL_CLOEXEC));
      Readers_.emplace_back([this, t] { Read(Epolls_[static_cast<std::size_t>(t)]); });
    }
  }
  ~TClientPool() {
    Stop_ = true;
    for (std::thread& reader : Readers_) reader.join();
    for (int ep : Epolls_) close(ep);
    for (const auto& client : Clients_) close(client->Fd);
  }
  TClientPool(const TClientPool&) = delete;
  TClientPool& operator=(const TClientPool&) = delete;

  bool Connect(uint16_t port) {
    const int fd = kalmir::testing::ConnectLoopback(port);
    if (fd < 0) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto client = std::make_unique<TClient>();
    client->Fd = fd;
    client->Epoll = Epolls_[Clients_.size() % Epolls_.size()];
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = client.get();
    epoll_ctl(client->Epoll, EPOLL_CTL_ADD, fd, &ev);
    Clients_.push_back(std::move(client));
    return true;
  }

  std::size_t Size() const { return Clients_.size(); }
  std::size_t Started() const { return Started_.load(std::memory_order_acquire); }
  std::size_t Gone() const { return Gone_.load(std::memory_order_acquire); }
  std::size_t Messages() const { return Messages_.load(); }
  TClock::time_point LastStartedAt() const {
    TClock::time_point last{};
    for (const auto& c : Clients_)
      if (c->Started) last = std::max(last, c->StartedAt);
    return last;
  }
  // The fewest and the most CIDLOG: lines a client had in its start-up.
  std::pair<int, int> LogLines() const {
    int least = Clients_.empty() ? 0 : Clients_.front()->LogLines, most = least;
    for (const auto& c : Clients_) {
      least = std::min(least, c->LogLines);
      most = std::max(most, c->LogLines);
    }
    return {least, most};
  }

  // From now on a CID: line with this number is the round's.
  void Expect(const std::string& number) {
    std::lock_guard<std::mutex> lock(Round_);
    Expected_ = number;
    Arrived_ = 0;
    First_ = Last_ = {};
  }
  struct TArrival {
    std::size_t Count = 0;
    TClock::time_point First, Last;
  };
  TArrival Arrival() {
    std::lock_guard<std::mutex> lock(Round_);
    return {Arrived_, First_, Last_};
  }

 private:
  struct TClient {
    int Fd = -1;
    int Epoll = -1;
    std::string In;
    int LogLines = 0;
    bool Started = false;
    TClock::time_point StartedAt;
  };

  void Read(int ep) {
    std::vector<char> buffer(64 * 1024);
    epoll_event ready[64];
    while (!Stop_) {
      const int count = epoll_wait(ep, ready, 64, 100);
      for (int k = 0; k < count; ++k) Drain(*static_cast<TClient*>(ready[k].data.ptr), buffer);
    }
  }

  void Drain(TClient& c, std::vector<char>& buffer) {
    for (;;) {
      const ssize_t n = recv(c.Fd, buffer.data(), buffer.size(), 0);
      if (n > 0) {
        const auto now = TClock::now();
        c.In.append(buffer.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = c.In.find('\n', start)) != std::string::npos;
             start = end + 1) {
          std::string_view line(c.In.data() + start, end - start);
          if (line.ends_with('\r')) line.remove_suffix(1);
          HandleLine(c, line, now);
        }
        c.In.erase(0, start);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // Dropped by the service (or the service gone): this client waits for nothing more.
      epoll_ctl(c.Epoll, EPOLL_CTL_DEL, c.Fd, nullptr);
      Gone_.fetch_add(1, std::memory_order_release);
      return;
    }
  }

  void HandleLine(TClient& c, std::string_view line, TClock::time_point now) {
    if (line == "300 End of connection startup") {
      c.StartedAt = now;
      c.Started = true;
      Started_.fetch_add(1, std::memory_order_release);
    } else if (line.starts_with("CIDLOG: ")) {
      ++c.LogLines;
    } else if (line.starts_with("CID: ")) {
      const auto at = line.find("*NMBR*");
      if (at == std::string_view::npos) return;
      std::string_view number = line.substr(at + 6);
      number = number.substr(0, number.find('*'));
      std::lock_guard<std::mutex> lock(Round_);
      if (number != Expected_) return;
      if (Arrived_++ == 0) First_ = now;
      Last_ = std::max(Last_, now);
    } else if (line.starts_with("MSG:")) {
      ++Messages_;
    }
  }

  std::vector<int> Epolls_;
  std::vector<std::thread> Readers_;
  std::vector<std::unique_ptr<TClient>> Clients_;
  std::atomic<bool> Stop_{false};
  std::atomic<std::size_t> Started_{0}, Gone_{0}, Messages_{0};
  std::mutex Round_;
  std::string Expected_;
  std::size_t Arrived_ = 0;
  TClock::time_point First_, Last_;
};

// A subscriber of <topic>/call and <topic>/status on the benchmark's broker.
class TSubscriber {
 public:
  explicit TSubscriber(uint16_t port) {
    mosquitto_lib_init();
    Mosq_ = mosquitto_new("kalmir-bench-subscriber", true, this);
    mosquitto_connect_callback_set(Mosq_, [](mosquitto* m, void*, int rc) {
      if (rc != 0) return;
      for (const char* what : {"/call", "/status"})
        mosquitto_subscribe(m, nullptr, (std::string(kTopic) + what).c_str(), 1);
    });
    mosquitto_subscribe_callback_set(Mosq_, [](mosquitto*, void* self, int, int, const int*) {
      ++static_cast<TSubscriber*>(self)->Subscribed_;
    });
    mosquitto_message_callback_set(Mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      static_cast<TSubscriber*>(self)->OnMessage(*m);
    });
    if (mosquitto_connect(Mosq_, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS)
      mosquitto_loop_start(Mosq_);
  }
  ~TSubscriber() {
    mosquitto_disconnect(Mosq_);
    mosquitto_loop_stop(Mosq_, false);
    mosquitto_destroy(Mosq_);
    mosquitto_lib_cleanup();
  }
  TSubscriber(const TSubscriber&) = delete;
  TSubscriber& operator=(const TSubscriber&) = delete;

  bool Subscribed() const { return Subscribed_.load() >= 2; }
  bool Online() const { return Online_.load(); }
  void Expect(const std::string& number) {
    std::lock_guard<std::mutex> lock(Round_);
    Expected_ = "\"number\":\"" + number + "\"";
    Got_ = false;
  }
  std::optional<TClock::time_point> Arrived() {
    std::lock_guard<std::mutex> lock(Round_);
    if (!Got_) return std::nullopt;
    return ArrivedAt_;
  }

 private:
  void OnMessage(const mosquitto_message& m) {
    const auto now = TClock::now();
    const std::string_view topic(m.topic);
    const std::string_view payload(static_cast<const char*>(m.payload),
                                   static_cast<std::size_t>(m.payloadlen));
    if (topic.ends_with("/status")) {
      Online_ = payload == "online";
      return;
    }
    std::lock_guard<std::mutex> lock(Round_);
    if (Got_ || Expected_.empty() || payload.find(Expected_) == std::string_view::npos) return;
    Got_ = true;
    ArrivedAt_ = now;
  }

  mosquitto* Mosq_ = nullptr;
  std::atomic<int> Subscribed_{0};
  std::atomic<bool> Online_{false};
  std::mutex Round_;
  std::string Expected_;
  bool Got_ = false;
  TClock::time_point ArrivedAt_;
};

// kalmir serve in folder, its output in folder/serve.log; it dies with this process, whatever
// ends it.
class TServe {
 public:
  explicit TServe(const std::string& folder) : Log_(folder + "/serve.log") {
    const pid_t parent = getpid();
    Pid_ = fork();
    if (Pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      const int null = open("/dev/null", O_RDONLY);
      const int log = open(Log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (null < 0 || log < 0) _exit(127);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      execl(KALMIR_BINARY, KALMIR_BINARY, "serve", "--dir", folder.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TServe() { Stop(); }
  TServe(const TServe&) = delete;
  TServe& operator=(const TServe&) = delete;

  std::string Log() const { return ReadWhole(Log_); }
  bool Logged(const std::string& what) const { return Log().find(what) != std::string::npos; }
  bool Running() {
    if (Pid_ > 0 && waitpid(Pid_, &Status_, WNOHANG) == Pid_) Pid_ = -1;
    return Pid_ > 0;
  }
  // A figure of /proc/PID/status in kB (VmRSS, ...), or -1.
  long MemoryKb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(Pid_) + "/status");
    const std::string key = field + ":";
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
  }

  // SIGTERM, then SIGKILL when it has not ended within its grace; the wait status, or -1 when
  // it had to be killed.
  int Stop() {
    if (Pid_ > 0) {
      kill(Pid_, SIGTERM);
      if (!WaitFor([&] { return !Running(); }, 8s, 5ms)) {
        kill(Pid_, SIGKILL);
        waitpid(Pid_, nullptr, 0);
        Pid_ = -1;
        Status_ = -1;
      }
    }
    return Status_;
  }

 private:
  std::string Log_;
  pid_t Pid_ = -1;
  int Status_ = -1;
};

// Writes all of bytes to the unit's end of the line, each byte at its deadline when paced;
// false when the line would not take them in time.
bool Send(const TLine& line, const std::vector<uint8_t>& bytes, bool paced) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  std::size_t done = 0;
  const auto until = TClock::now() + 5s;
  while (done < bytes.size()) {
    if (paced) {
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      next.tv_nsec += kByteTime.count();
      if (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
      }
    }
    const std::size_t want = paced ? 1 : bytes.size() - done;
    const ssize_t n = write(line.Unit, bytes.data() + done, want);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (TClock::now() >= until) return false;
    pollfd p{line.Unit, POLLOUT, 0};
    poll(&p, 1, 100);
  }
  return true;
}

// Waits up to limit for the request byte 0x00 from the program.
bool AwaitRequest(const TLine& line, TClock::duration limit) {
  const auto until = TClock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now());
    if (left.count() <= 0) return false;
    pollfd p{line.Unit, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t buf[256];
    const ssize_t n = read(line.Unit, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] == 0x00) return true;
  }
}

// The figures of one set of rounds.
struct TFigures {
  std::vector<double> Last, First, Mqtt;
  int Incomplete = 0;  // rounds that ran out of time (counted as kRoundLimit)
  int Unanswered = 0;  // announcements that got no request or whose image did not go out
};

// The unit, its calls numbered through the whole run so that each round's is new to the log.
class TUnit {
 public:
  TUnit(TLine& line, TSubscriber& subscriber) : Line_(line), Subscriber_(subscriber) {}

  // One announcement and download of a new call; its figures added to f.
  void Round(TClientPool& clients, TFigures& f, bool paced) {
    ++Call_;
    const std::string number = kalmir::fixtures::NumberedCall(Call_).Number;
    // The unit's memory: this call first, then those before it, up to the 99 it keeps.
    std::vector<kalmir::fixtures::TTestCall> calls;
    for (int k = Call_; k >= 1 && calls.size() < kalmir::kImageEntries; --k)
      calls.push_back(kalmir::fixtures::NumberedCall(k));
    std::vector<uint8_t> answer = kalmir::fixtures::ImageOf(calls);
    answer.insert(answer.begin(), 0xEB);

    clients.Expect(number);
    Subscriber_.Expect(number);
    Line_.Drain();
    const uint8_t announce = 0xBE;
    if (write(Line_.Unit, &announce, 1) != 1 || !AwaitRequest(Line_, 3s) ||
        !Send(Line_, answer, paced)) {
      ++f.Unanswered;
      return;
    }
    const auto sent = TClock::now();
    const std::size_t size = clients.Size();
    const bool complete = WaitFor(
        [&] { return clients.Arrival().Count + clients.Gone() >= size && Subscriber_.Arrived(); },
        kRoundLimit);
    const TClientPool::TArrival arrival = clients.Arrival();
    const auto mqtt = Subscriber_.Arrived();
    const double limit = Ms(kRoundLimit);
    if (!complete) ++f.Incomplete;
    f.Last.push_back(arrival.Count == size ? Ms(arrival.Last - sent) : limit);
    f.First.push_back(arrival.Count > 0 ? Ms(arrival.First - sent) : limit);
    f.Mqtt.push_back(mqtt ? Ms(*mqtt - sent) : limit);
    // The service answers the broker's acknowledgement and goes back to sleep.
    std::this_thread::sleep_for(100ms);
  }

 private:
  TLine& Line_;
  TSubscriber& Subscriber_;
  int Call_ = 0;
};

bool WriteConfig(const std::string& folder, uint16_t ncidPort, uint16_t brokerPort) {
  std::ofstream conf(folder + "/kalmir.conf");
  conf << "ncid = 127.0.0.1:" << ncidPort << "\n"
       << "ncid_log = " << kLogCalls << "\n"
       << "ncid_max_clients = " << kMaxClients << "\n"
       << "mqtt = mqtt://127.0.0.1:" << brokerPort << "\n"
       << "mqtt_topic = " << kTopic << "\n"
       << "line = bench\n";
  return static_cast<bool>(conf);
}

void ReportService(const std::string& log, std::size_t& droppedBefore, std::size_t& refusedBefore,
                   std::size_t& shortBefore) {
  const std::size_t dropped = CountOf(log, " dropped: "), refused = CountOf(log, " refused: "),
                    shortOf = CountOf(log, "cannot take a new client");
  if (dropped > droppedBefore)
    Note(std::to_string(dropped - droppedBefore) + " clients dropped by the service");
  if (refused > refusedBefore)
    Note(std::to_string(refused - refusedBefore) + " clients refused by the service");
  if (shortOf > shortBefore) Note("the service ran short of descriptors");
  droppedBefore = dropped;
  refusedBefore = refused;
  shortBefore = shortOf;
}

int Run(int rounds) {
  const std::string root = kalmir::bench::MakeFolder();
  const std::string folder = root + "/run";
  struct TRemove {
    std::string Root;
    ~TRemove() { kalmir::bench::RemoveFolder(Root); }
  } remove{root};

  if (std::system((std::string(KALMIR_SETUP) + " " + folder + " >/dev/null").c_str()) != 0) {
    std::printf("kalmir-setup failed\n");
    return 1;
  }
  // Setup leaves the log's two leading empty records; the calls of earlier days follow them.
  kalmir::bench::AppendBenchRecords(2, kLogCalls, folder + "/KALMIR.OPS");

  kalmir::testing::TBroker broker;
  if (!broker.Start()) {
    std::printf("the mosquitto broker did not start\n");
    return 1;
  }
  TSubscriber subscriber(broker.Port());
  if (!WaitFor([&] { return subscriber.Subscribed(); }, 5s)) {
    std::printf("the subscriber did not get its subscriptions\n");
    return 1;
  }

  TLine line(folder + "/COM2");
  const uint16_t ncidPort = kalmir::testing::FreePort();
  if (!WriteConfig(folder, ncidPort, broker.Port())) {
    std::printf("cannot write kalmir.conf\n");
    return 1;
  }
  TServe serve(folder);
  const bool up = WaitFor(
      [&] {
        return !serve.Running() || (serve.Logged("listening to the unit on") &&
                                    serve.Logged("ncid: listening on") && subscriber.Online());
      },
      10s, 5ms);
  if (!up || !serve.Running()) {
    std::printf("kalmir serve did not come up; its log:\n%s", serve.Log().c_str());
    return 1;
  }

  TUnit unit(line, subscriber);
  std::size_t dropped = 0, refused = 0, shortOf = 0;
  bool failed = false;
  std::printf("kalmir serve, %ld calls in the log, %d rounds a client count, loopback\n", kLogCalls,
              rounds);
  Row("serve: resident memory before any NCID client", serve.MemoryKb("VmRSS") / 1024.0, "MB", 0);
  for (const std::size_t n : kClientCounts) {
    TClientPool clients;
    const auto connecting = TClock::now();
    for (std::size_t i = 0; i < n; ++i) {
      if (!clients.Connect(ncidPort)) {
        Note("only " + std::to_string(i) + " of " + std::to_string(n) + " clients could connect");
        break;
      }
    }
    const std::size_t size = clients.Size();
    if (!WaitFor([&] { return clients.Started() + clients.Gone() >= size; }, kStartupLimit, 1ms)) {
      Note("only " + std::to_string(clients.Started()) + " of " + std::to_string(size) +
           " clients had their start-up within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kStartupLimit).count()) +
           " s");
    }
    const std::string of = std::to_string(n) + (n == 1 ? " client" : " clients");
    Row("serve: " + of + " connecting, to the last one's start-up",
        Ms(clients.LastStartedAt() - connecting), "ms", 0);
    const auto [least, most] = clients.LogLines();
    if (least != most || most != kLogCalls)
      Note("CIDLOG: lines in a start-up: " + std::to_string(least) + " to " + std::to_string(most) +
           ", not " + std::to_string(kLogCalls) + " each");
    if (clients.Gone() > 0 || clients.Started() < size || size < n) failed = true;

    std::this_thread::sleep_for(200ms);
    TFigures f;
    for (int r = 0; r < rounds; ++r) unit.Round(clients, f, true);
    // A person takes a call on the screen as instant within 50 ms; a crowd of clients may
    // cost the last of them a little more, and the broker is one hop further.
    const double goal = n == 1 ? 50 : n == 100 ? 100 : 250;
    Row("serve: image to CID: at the last of " + of + " (median)", Percentile(f.Last, 0.5), "ms",
        goal);
    Row("serve: image to CID: at the last of " + of + " (p95)", Percentile(f.Last, 0.95), "ms",
        goal);
    if (n > 1)
      Row("serve: image to CID: at the first of " + of + " (median)", Percentile(f.First, 0.5),
          "ms", 0);
    Row("serve: image to MQTT message, " + of + " on the feed (median)", Percentile(f.Mqtt, 0.5),
        "ms", 100);
    Row("serve: image to MQTT message, " + of + " on the feed (p95)", Percentile(f.Mqtt, 0.95),
        "ms", 100);
    if (f.Unanswered > 0)
      Note(std::to_string(f.Unanswered) +
           " announcements got no request, or the line did not take the image");
    if (f.Incomplete > 0)
      Note(std::to_string(f.Incomplete) + " rounds ran out of time (counted as " +
           std::to_string(static_cast<int>(Ms(kRoundLimit))) + " ms)");
    if (clients.Messages() > 0)
      Note(std::to_string(clients.Messages()) + " MSG: lines reached the clients");
    if (clients.Gone() > 0)
      Note(std::to_string(clients.Gone()) + " of " + std::to_string(size) + " clients lost");
    if (f.Unanswered > 0 || f.Incomplete > 0 || clients.Gone() > 0) failed = true;

    if (n == 1) {
      // The same with the image written at once: what the service's own reading of the line
      // costs once the bytes are all there.
      TFigures burst;
      for (int r = 0; r < std::max(1, rounds / 2); ++r) unit.Round(clients, burst, false);
      Row("serve: image at once to CID: at 1 client (median)", Percentile(burst.Last, 0.5), "ms",
          0);
      if (burst.Unanswered > 0 || burst.Incomplete > 0) failed = true;
    }
    // Measured with the clients still connected, their start-ups long done.
    Row("serve: resident memory with " + of + " connected", serve.MemoryKb("VmRSS") / 1024.0, "MB",
        0);
    ReportService(serve.Log(), dropped, refused, shortOf);
    if (!serve.Running()) {
      std::printf("kalmir serve ended; its log:\n%s", serve.Log().c_str());
      return 1;
    }
  }
  const int status = serve.Stop();
  if (!(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    std::printf("kalmir serve did not end well on SIGTERM (wait status %d)\n", status);
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag.rfind("--benchmark_", 0) == 0) continue;  // scripts/bench.sh asks every program
    if (i + 1 < argc && flag == "--rounds")
      rounds = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: serve_outlets_bench [--rounds N]\n");
      return 64;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  // The clients here and the service (which inherits the limit) each need a descriptor per
  // connection.
  kalmir::bench::RaiseDescriptorLimit(2 * kMaxClients + 256);
  // The line's pace is kept by absolute deadlines; a coarse timer slack would bunch the bytes.
  prctl(PR_SET_TIMERSLACK, 1000UL);
  return Run(rounds);
}
