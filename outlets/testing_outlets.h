// Support for the outlets' tests: running the event loop until something has happened (never
// longer than a bound, so a broken test fails instead of hanging), loopback clients
// (outlets/testing_loopback.h), child processes, a broker of the test's own and the count of
// open descriptors.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "outlets/testing_loopback.h"
#include "platform/process/event_loop.h"

extern char** environ;

namespace kalmir::testing {

// Runs the loop until done() holds or the time is up; true when done() held.
inline bool PumpUntil(platform::TEventLoop& loop, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    loop.RunOnce(10);
  }
  return true;
}

inline int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// Starts argv[0] with the rest as its arguments; -1 when it could not be started.
inline pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The child's wait status once it has ended, reaped; -1 while it runs.
inline int EndedWith(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid ? status : -1;
}

inline void KillAndReap(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A mosquitto broker of the test's own on a loopback port, with a configuration file in a
// temporary folder; Stop and Start again keep the port, so clients can reconnect to it.
class TBroker {
 public:
  explicit TBroker(std::string extraConfig = "")
      : Extra_(extraConfig.empty() ? "allow_anonymous true\n" : std::move(extraConfig)) {
    char dir[] = "/tmp/kalmir-broker-XXXXXX";
    Dir_ = mkdtemp(dir);
    ConfigPath_ = Dir_ + "/mosquitto.conf";
    Listen(FreePort());
  }
  ~TBroker() {
    Stop();
    const std::string rm = "rm -rf '" + Dir_ + "'";
    [[maybe_unused]] const int rc = system(rm.c_str());
  }
  const std::string& Dir() const { return Dir_; }
  uint16_t Port() const { return Port_; }

  // Starts the broker and waits (up to five seconds) until it takes connections. The first
  // start moves to another port when someone else took the free one meanwhile (tests run in
  // parallel); a restart keeps the port, as clients reconnect to it.
  bool Start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (StartOnce()) {
        Started_ = true;
        return true;
      }
      if (Started_) return false;
      Listen(FreePort());
    }
    return false;
  }
  void Stop() {
    KillAndReap(Pid_);
    Pid_ = -1;
  }

 private:
  void Listen(uint16_t port) {
    Port_ = port;
    const std::string conf = "listener " + std::to_string(Port_) +
                             " 127.0.0.1\npersistence false\nlog_dest none\n" + Extra_;
    if (FILE* f = fopen(ConfigPath_.c_str(), "w")) {
      fputs(conf.c_str(), f);
      fclose(f);
    }
  }
  bool StartOnce() {
    Pid_ = Spawn({KALMIR_MOSQUITTO_BROKER, "-c", ConfigPath_});
    if (Pid_ <= 0) return false;
    for (int i = 0; i < 500; ++i) {
      const int fd = ConnectLoopback(Port_);
      if (fd >= 0) {
        close(fd);
        return true;
      }
      if (EndedWith(Pid_) != -1) {
        Pid_ = -1;
        return false;
      }
      usleep(10000);
    }
    Stop();
    return false;
  }

  std::string Extra_;
  bool Started_ = false;
  std::string Dir_;
  std::string ConfigPath_;
  uint16_t Port_ = 0;
  pid_t Pid_ = -1;
};

struct TMessage {
  std::string Topic;
  std::string Payload;
  bool Retained = false;
};

// A subscriber of the test's own, driven by hand (mosquitto_loop) so the test decides when the
// publisher's loop runs and when only the subscriber's does.
class TSubscriber {
 public:
  TSubscriber(uint16_t port, std::vector<std::string> topics) : Topics_(std::move(topics)) {
    mosquitto_lib_init();
    Mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(Mosq_, [](mosquitto* m, void* self, int rc) {
      auto& s = *static_cast<TSubscriber*>(self);
      if (rc != 0) return;
      for (const auto& topic : s.Topics_) mosquitto_subscribe(m, nullptr, topic.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(Mosq_, [](mosquitto*, void* self, int, int, const int*) {
      ++static_cast<TSubscriber*>(self)->Subscribed_;
    });
    mosquitto_message_callback_set(Mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      static_cast<TSubscriber*>(self)->Got.push_back(
          {m->topic,
           std::string(static_cast<const char*>(m->payload),
                       static_cast<std::size_t>(m->payloadlen)),
           m->retain});
    });
    // Ready once every subscription is acknowledged; only this client runs meanwhile.
    if (mosquitto_connect(Mosq_, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) std::abort();
    for (int i = 0; i < 500 && Subscribed_ < Topics_.size(); ++i) Loop(10);
    if (Subscribed_ < Topics_.size()) std::abort();  // no broker: no test can go on
  }
  ~TSubscriber() {
    mosquitto_disconnect(Mosq_);
    mosquitto_destroy(Mosq_);
  }
  void Loop(int ms) { mosquitto_loop(Mosq_, ms, 1); }
  std::vector<TMessage> On(const std::string& topic) const {
    std::vector<TMessage> out;
    for (const auto& m : Got) {
      if (m.Topic == topic) out.push_back(m);
    }
    return out;
  }

  std::vector<TMessage> Got;

 private:
  std::vector<std::string> Topics_;
  mosquitto* Mosq_ = nullptr;
  std::size_t Subscribed_ = 0;
};

}  // namespace kalmir::testing
