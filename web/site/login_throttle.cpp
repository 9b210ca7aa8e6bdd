/*
 * Counts failed logins per peer in a map and turns each count into a delay. The caller makes a key
 * with PeerKey, asks Wait before it checks a try, then reports the outcome with Fail or Succeed.
 * The time is always passed in, and stale entries are swept only when Fail runs.
 */
#include "web/site/login_throttle.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace kalmir {

// MaxDelay is raised to FirstDelay before ForgetAfter is raised to MaxDelay, so an entry is not
// stale while its delay still runs. With MaxPeers 0 the eviction loop in Fail would look for the
// oldest entry of an empty map.
TLoginThrottle::TLoginThrottle(TLoginThrottleOptions options) : Options_(options) {
  Options_.MaxPeers = std::max<std::size_t>(Options_.MaxPeers, 1);
  Options_.FirstDelay = std::max(Options_.FirstDelay, std::chrono::milliseconds(1));
  Options_.MaxDelay = std::max(Options_.MaxDelay, Options_.FirstDelay);
  Options_.ForgetAfter = std::max(Options_.ForgetAfter, Options_.MaxDelay);
}

std::string TLoginThrottle::PeerKey(std::string_view address) {
  // inet_pton needs a terminated string, which a view does not promise. Text that is no IPv6
  // address, plain IPv4 included, becomes the key as it is, cut to 64 characters.
  const std::string text(address.substr(0, 64));
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(kMapped, kMapped + 12, bytes.begin())) {
      char v4[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, bytes.data() + 12, v4, sizeof v4);
      return v4;
    }
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    char v6[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, bytes.data(), v6, sizeof v6);
    return std::string(v6) + "/64";
  }
  return text;
}

TLoginThrottle::TClock::duration TLoginThrottle::Wait(const std::string& peer,
                                                      TClock::time_point now) const {
  const auto found = Peers_.find(peer);
  if (found == Peers_.end() || found->second.Until <= now) return TClock::duration::zero();
  return found->second.Until - now;
}

TLoginThrottle::TClock::duration TLoginThrottle::Fail(const std::string& peer,
                                                      TClock::time_point now) {
  // The peer's own entry is kept even when stale; its count restarts from 0 below.
  std::erase_if(Peers_, [&](const auto& item) {
    return item.first != peer && now - item.second.LastFailure >= Options_.ForgetAfter;
  });
  auto found = Peers_.find(peer);
  if (found != Peers_.end() && now - found->second.LastFailure >= Options_.ForgetAfter) {
    found->second.Failures = 0;
  }
  if (found == Peers_.end()) {
    while (Peers_.size() >= Options_.MaxPeers) {
      const auto oldest = std::min_element(
          Peers_.begin(), Peers_.end(),
          [](const auto& a, const auto& b) { return a.second.LastFailure < b.second.LastFailure; });
      Peers_.erase(oldest);
    }
    found = Peers_.emplace(peer, TPeer{}).first;
  }
  TPeer& entry = found->second;
  entry.Failures = std::min(entry.Failures + 1, 1000);
  TClock::duration delay = Options_.FirstDelay;
  // With 1 s and 30 s the failures give 1, 2, 4, 8, 16, then 32 cut to 30. Stopping at the bound
  // keeps a high count from overflowing the delay.
  for (int i = 1; i < entry.Failures && delay < Options_.MaxDelay; ++i) delay *= 2;
  delay = std::min<TClock::duration>(delay, Options_.MaxDelay);
  entry.LastFailure = now;
  entry.Until = now + delay;
  return delay;
}

void TLoginThrottle::Succeed(const std::string& peer) { Peers_.erase(peer); }

int TLoginThrottle::Failures(const std::string& peer) const {
  const auto found = Peers_.find(peer);
  return found == Peers_.end() ? 0 : found->second.Failures;
}

}  // namespace kalmir
