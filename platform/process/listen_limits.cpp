/*
 * Shares out the process's file descriptors among its listeners, opens their TCP sockets and
 * pauses accepting when the kernel runs short. A claim sizes the open-file limit for the reserve,
 * the claims already held and its own, then adds what it gets to one process-wide total, which its
 * destructor lowers again. A listener's client cap is then cut to that grant.
 */
#include "platform/process/listen_limits.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The sum of what the living claims were granted; claims made under an unknown limit are not in
// it.
std::size_t Claimed = 0;

}  // namespace

std::size_t OpenFileLimit(std::size_t need) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < need && limit.rlim_cur < limit.rlim_max) {
    // Only as far as needed: the programs the process starts inherit the soft limit, and some
    // of them walk every descriptor number below it. A service's system-call filter may refuse
    // this; the soft limit then is what there is.
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(need), limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(limit.rlim_cur);
}

// With a soft limit of 150, a hard one of 400 and nothing claimed, wanting 300 asks for 64 + 0 +
// 300 = 364; once the soft limit is raised to that, all 300 are granted.
TDescriptorClaim::TDescriptorClaim(std::size_t wanted)
    : Limit_(OpenFileLimit(kReservedDescriptors + Claimed + wanted)) {
  // Nothing is counted here, and the destructor makes the same test, so such a claim gives nothing
  // back either.
  if (Limit_ == 0) {
    Granted_ = wanted;
    return;
  }
  // Unsigned differences would wrap below zero, so each is checked first. With the limit stuck at
  // 200 the budget is 136, and claims of 100, 100 and 10 get 100, 36 and 0.
  const std::size_t budget = Limit_ > kReservedDescriptors ? Limit_ - kReservedDescriptors : 0;
  const std::size_t left = budget > Claimed ? budget - Claimed : 0;
  Granted_ = std::min(wanted, left);
  Claimed += Granted_;
}

TDescriptorClaim::~TDescriptorClaim() {
  if (Limit_ != 0) Claimed -= std::min(Claimed, Granted_);
}

TAcceptRest::TAcceptRest(TEventLoop& loop, std::string what, TLog log,
                         TEventLoop::TClock::duration rest)
    : Loop_(loop), What_(std::move(what)), Log_(std::move(log)), Rest_(rest) {}

TAcceptRest::~TAcceptRest() {
  // The timer's callback holds this object's address, so it must not run after the object is gone.
  if (Timer_) Loop_.Cancel(Timer_);
}

bool TAcceptRest::Shortage(int error, TEventLoop::THandle watch) {
  if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return false;
  // The pending timer already wakes the watch; a second one would overwrite the only handle that
  // can cancel the first.
  if (Timer_) return true;
  if (Log_) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Rest_).count();
    Log_(What_ + ": " + std::strerror(error) + "; trying again in " +
         (ms == 1000 ? std::string("a second") : std::to_string(ms) + " ms"));
  }
  Loop_.SetEvents(watch, 0);
  Timer_ = Loop_.After(Rest_, [this, watch] {
    // Zero marks that no rest is on, so the next shortage can log and start a new one.
    Timer_ = 0;
    Loop_.SetEvents(watch, POLLIN);
  });
  return true;
}

text::TResult<TTcpListener> ListenOnTcp(const std::string& host, uint16_t port,
                                        const std::string& where, int backlog) {
  // The host is a numeric address, so this looks nothing up; it gives the family and layout.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return text::Failure(where + " is not an IP address and port");
  }
  TTcpListener listener;
  listener.Ipv6 = found->ai_family == AF_INET6;
  // Copied out so that the list can be freed before any of the later returns.
  sockaddr_storage address{};
  const socklen_t length = found->ai_addrlen;
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return text::Failure("cannot open a socket: " + std::string(std::strerror(errno)));
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // [::] means IPv6 only; IPv4 clients need an IPv4 address of their own.
  if (listener.Ipv6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, backlog) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    return text::Failure("cannot listen on " + where + ": " + std::strerror(error));
  }
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  listener.Fd = fd;
  listener.Port =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  return listener;
}

std::size_t ClientsWithin(const TDescriptorClaim& claim, std::size_t wanted, std::string_view owner,
                          std::string_view key,
                          const std::function<void(std::string_view line)>& log) {
  if (claim.Granted() >= wanted) return wanted;
  // A grant of 0 still serves one client; its descriptor is not counted among the claims, so it
  // comes out of the reserve.
  const std::size_t served = std::max<std::size_t>(claim.Granted(), 1);
  log(std::string(owner) + ": " + std::string(key) + " " + std::to_string(wanted) +
      " is more than the open file limit (" + std::to_string(claim.Limit()) +
      ") leaves room for; serving at most " + std::to_string(served) + " clients");
  return served;
}

}  // namespace platform
