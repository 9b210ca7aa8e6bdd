// The password of the page's login, checked against its crypt(3) hash (http_password_file),
// and what keeps a script's HTTP Basic requests from paying for that check every time.
//
// A check runs the hash's own method (yescrypt takes milliseconds on purpose), on the
// caller's thread: the gate runs it once per login, never once per request. The result is
// compared in constant time, and the work area libcrypt leaves the password's traces in is
// wiped after each check.
//
// TCredentialCache remembers the last few user/password pairs that passed a check, as an
// HMAC-SHA-256 under a key drawn at random for each cache, never the password itself: a
// script that sends the same Basic credentials with each request costs one check and then a
// keyed hash per request. An entry goes when it has not been used for its lifetime, or when
// a newer pair needs its place.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalmir {

// Whether two byte strings are equal, in a time that depends on the length of `expected`
// only.
bool SameInConstantTime(std::string_view given, std::string_view expected);

// Fills out with random bytes from the kernel (getrandom); aborts when the kernel cannot
// give any, since a guessable session is worse than none.
void FillRandom(void* out, std::size_t size);

class TPasswordCheck {
 public:
  explicit TPasswordCheck(std::string hash);
  ~TPasswordCheck();
  TPasswordCheck(const TPasswordCheck&) = delete;
  TPasswordCheck& operator=(const TPasswordCheck&) = delete;

  // What is wrong with the hash for this system's libcrypt, in a line for the log ("" when
  // nothing): a method it does not know or has disabled (no login can succeed), or one it
  // calls weak (logins work; a new hash is advised).
  std::string Problem() const;
  // False for a hash no password can match.
  bool Usable() const;

  bool Matches(std::string_view password);
  // How many checks ran the hash's method.
  std::size_t Checks() const { return Checks_; }

 private:
  struct TWorkArea;
  std::string Hash_;
  std::size_t Checks_ = 0;
  std::unique_ptr<TWorkArea> Work_;
};

class TCredentialCache {
 public:
  using TClock = std::chrono::steady_clock;

  TCredentialCache(std::size_t capacity, TClock::duration lifetime);

  void Remember(std::string_view user, std::string_view password, TClock::time_point now);
  // True when the pair passed a check lately; the entry's lifetime starts again.
  bool Knows(std::string_view user, std::string_view password, TClock::time_point now);
  std::size_t Size() const { return Entries_.size(); }

 private:
  using TDigest = std::array<uint8_t, 32>;
  struct TEntry {
    TDigest Digest;
    TClock::time_point LastUse;
  };
  TDigest DigestOf(std::string_view user, std::string_view password) const;

  std::size_t Capacity_;
  TClock::duration Lifetime_;
  std::array<uint8_t, 32> Key_{};
  std::vector<TEntry> Entries_;  // the most recently used last
};

}  // namespace kalmir
