/*
 * Drives the throttle with made-up times, so delays of minutes pass without waiting. The tests
 * cover how delays double and reset, how addresses become keys, and the bound on kept peers.
 */
#include "web/site/login_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalmir {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

TEST(LoginThrottleTest, DelaysDoubleUpToTheBoundPerPeer) {
  TLoginThrottle throttle({1s, 8s, 15min, 1024});
  const auto t0 = TClock::time_point() + 1h;
  const std::string peer = TLoginThrottle::PeerKey("192.0.2.7");
  EXPECT_EQ(throttle.Wait(peer, t0), TClock::duration::zero());
  const std::chrono::seconds expected[] = {1s, 2s, 4s, 8s, 8s};
  auto now = t0;
  for (const auto delay : expected) {
    EXPECT_EQ(throttle.Fail(peer, now), TClock::duration(delay));
    // The halves are whole seconds: for 1s, delay / 2 is 0s and the full 1s is left; for 2s, 1s is
    // left.
    EXPECT_EQ(throttle.Wait(peer, now + delay / 2), TClock::duration(delay - delay / 2));
    now += delay;
    EXPECT_EQ(throttle.Wait(peer, now), TClock::duration::zero());
  }
  // Another peer has its own count; a good login clears one; a long quiet forgets it.
  const std::string other = TLoginThrottle::PeerKey("192.0.2.8");
  EXPECT_EQ(throttle.Fail(other, now), TClock::duration(1s));
  throttle.Succeed(peer);
  EXPECT_EQ(throttle.Fail(peer, now), TClock::duration(1s));
  // Exactly ForgetAfter has passed since the last failure, so the count restarts and the delay is
  // 1s, not 2s.
  EXPECT_EQ(throttle.Fail(other, now + 15min), TClock::duration(1s));
}

TEST(LoginThrottleTest, PeersByAddressAndIpv6Network) {
  // The third and fourth addresses differ only in their low 64 bits and so share a key; the mapped
  // one counts as plain IPv4.
  const std::pair<const char*, const char*> cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:bbbb:cccc:dddd:eeee", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
  };
  for (const auto& [address, key] : cases) EXPECT_EQ(TLoginThrottle::PeerKey(address), key);
}

TEST(LoginThrottleTest, KeepsAtMostItsPeers) {
  TLoginThrottle throttle({1s, 8s, 15min, 3});
  const auto t0 = TClock::time_point() + 1h;
  // One failure each, 1ms apart, so the oldest goes first and peers 7, 8 and 9 remain.
  for (int i = 0; i < 10; ++i) throttle.Fail("10.0.0." + std::to_string(i), t0 + i * 1ms);
  EXPECT_EQ(throttle.Size(), 3u);
  EXPECT_EQ(throttle.Failures("10.0.0.9"), 1);
  EXPECT_EQ(throttle.Failures("10.0.0.0"), 0);
}

}  // namespace
}  // namespace kalmir
