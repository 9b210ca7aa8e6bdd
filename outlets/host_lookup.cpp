/*
 * Resolves a host name on a detached thread and hands the answer to the event loop. Both sides
 * share one TRun: the thread fills it, sets Ready and writes a byte to its pipe, and the watch on
 * the other end wakes the loop to call done. Starting a lookup cancels the one before, so at most
 * one is awaited.
 */
#include "outlets/host_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace kalmir {

// The last owner closes the pipe, so a thread that outlives a Cancel still writes to its own
// descriptor and not to a reused number.
struct THostLookup::TRun {
  int Pipe[2] = {-1, -1};
  std::atomic<bool> Ready{false};
  int Error = 0;
  int SystemError = 0;  // errno of the lookup's own thread, for EAI_SYSTEM
  std::vector<std::string> Addresses;
  ~TRun() {
    if (Pipe[0] >= 0) close(Pipe[0]);
    if (Pipe[1] >= 0) close(Pipe[1]);
  }
};

void THostLookup::Start(const std::string& host, int port, TDone done) {
  Cancel();
  // Large enough for either family; only the parse result matters.
  in6_addr any;
  if (inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1)
    return done({{host}, {}});
  auto run = std::make_shared<TRun>();
  if (pipe2(run->Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return done({{}, "cannot look up " + host + ": " + std::strerror(errno)});
  try {
    std::thread([run, host, service = std::to_string(port)] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      // Without a socket type, the resolver would list the same address once per type.
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_ADDRCONFIG;
      addrinfo* found = nullptr;
      run->Error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
      // errno belongs to this thread, so the loop could not read it later.
      run->SystemError = errno;
      for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = "";
        const void* where =
            a->ai_family == AF_INET6
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
        if (inet_ntop(a->ai_family, where, text, sizeof text)) run->Addresses.push_back(text);
      }
      if (found) freeaddrinfo(found);
      // Pairs with the acquire load in the watch: a loop that sees true also sees the errors and
      // addresses. It comes before the write so that the wake-up finds it set.
      run->Ready.store(true, std::memory_order_release);
      const char byte = 0;
      [[maybe_unused]] const auto n = write(run->Pipe[1], &byte, 1);
    }).detach();
  } catch (const std::system_error& e) {
    return done({{}, "cannot look up " + host + ": " + e.what()});
  }
  Run_ = run;
  Done_ = std::move(done);
  // The byte waits in the pipe, so a thread that finished before this watch was added is still
  // noticed.
  Watch_ = Loop_.Watch(run->Pipe[0], POLLIN, [this, host](short) {
    if (!Run_ || !Run_->Ready.load(std::memory_order_acquire)) return;
    const std::shared_ptr<TRun> finished = std::move(Run_);
    // Members are emptied before done runs, so a Start made from inside done is not overwritten
    // here.
    TDone done = std::move(Done_);
    Loop_.Unwatch(Watch_);
    Watch_ = 0;
    THostAddresses answer;
    if (finished->Error != 0 || finished->Addresses.empty())
      answer.Error = "cannot look up " + host + ": " +
                     (finished->Error == EAI_SYSTEM ? std::strerror(finished->SystemError)
                                                    : gai_strerror(finished->Error));
    else
      answer.Addresses = finished->Addresses;
    done(std::move(answer));
  });
}

void THostLookup::Cancel() {
  if (Watch_) Loop_.Unwatch(Watch_);
  Watch_ = 0;
  Run_.reset();  // a lookup still running ends on its own
  Done_ = nullptr;
}

}  // namespace kalmir
