// The logins of the page, kept in memory: what the session cookie names.
//
// A cookie value is 32 random bytes from the kernel in 64 hex digits: the first half names
// the session, the second is its secret, compared in constant time, so neither the lookup's
// time nor a guessed name gets anyone nearer to a session. A session lives for its lifetime
// after its last use (sliding); at most Capacity are kept, and a new login beyond that
// drops the one used longest ago. Nothing is written to disk: a restart of the page logs
// everyone out, as does a change of the user or the password (the owner then builds a new
// gate).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kalmir {

class TWebSessions {
 public:
  using TClock = std::chrono::steady_clock;

  struct TSession {
    std::string User;
    TClock::time_point LastUse;
    // When the browser was last given the cookie, whose own expiry then starts again.
    TClock::time_point CookieGiven;
  };

  TWebSessions(std::size_t capacity, TClock::duration lifetime);

  // A new session; the value for its cookie.
  std::string Open(std::string user, TClock::time_point now);
  // The live session a cookie value names, its last use moved to now; nullptr for any other
  // value (unknown, expired, malformed).
  TSession* Find(std::string_view cookie, TClock::time_point now);
  void Close(std::string_view cookie);

  std::size_t Size() const { return Sessions_.size(); }
  TClock::duration Lifetime() const { return Lifetime_; }

 private:
  struct TEntry {
    std::string Secret;
    TSession Session;
  };
  void DropExpired(TClock::time_point now);

  std::size_t Capacity_;
  TClock::duration Lifetime_;
  std::map<std::string, TEntry, std::less<>> Sessions_;  // by the cookie's first half
};

}  // namespace kalmir
