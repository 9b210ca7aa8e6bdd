// How long a peer that gave a wrong password waits before its next try is even looked at.
//
// Each failure from a peer doubles its delay, from FirstDelay up to MaxDelay; the answer to
// the failed try comes only when its delay is over, and any try the peer makes before that
// is refused unchecked, so a peer gets one guess per delay however many connections it
// opens. A good login clears the peer; a peer with no failure for ForgetAfter is forgotten.
// Peers are IPv4 addresses, and IPv6 addresses by their /64 network (one household, one
// subscriber, has a whole /64 to choose from). At most MaxPeers are kept; beyond that the one
// whose last failure is the oldest goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kalmir {

struct TLoginThrottleOptions {
  std::chrono::milliseconds FirstDelay = std::chrono::seconds(1);
  std::chrono::milliseconds MaxDelay = std::chrono::seconds(30);
  std::chrono::milliseconds ForgetAfter = std::chrono::minutes(15);
  std::size_t MaxPeers = 1024;
};

class TLoginThrottle {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TLoginThrottle(TLoginThrottleOptions options);

  // The key a peer's numeric address is counted under.
  static std::string PeerKey(std::string_view address);

  // How much longer the peer must wait before a try of it is checked; zero when it may try.
  TClock::duration Wait(const std::string& peer, TClock::time_point now) const;
  // Counts a failed try; the delay until it is answered, which the peer must also wait.
  TClock::duration Fail(const std::string& peer, TClock::time_point now);
  void Succeed(const std::string& peer);

  // The failures counted for the peer (0 when unknown).
  int Failures(const std::string& peer) const;
  std::size_t Size() const { return Peers_.size(); }

 private:
  struct TPeer {
    int Failures = 0;
    TClock::time_point LastFailure;
    TClock::time_point Until;
  };
  TLoginThrottleOptions Options_;
  std::map<std::string, TPeer> Peers_;
};

}  // namespace kalmir
