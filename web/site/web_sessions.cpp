/*
 * Keeps sessions in a map keyed by the first half of the cookie, with the second half stored
 * beside each as its secret. Open sweeps, makes room, then inserts; Find and Close act only when
 * both halves match. Expired entries go when Open sweeps or Find meets one, so until then Size
 * counts them. No lock is taken, so calls must not overlap.
 */
#include "web/site/web_sessions.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "web/site/password_check.h"

namespace kalmir {
namespace {

constexpr std::size_t kHalf = 32;  // hex digits of each half of a cookie value

bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

}  // namespace

// At least 1: with 0, Open would take an empty map for full and erase its end iterator.
TWebSessions::TWebSessions(std::size_t capacity, TClock::duration lifetime)
    : Capacity_(std::max<std::size_t>(capacity, 1)), Lifetime_(lifetime) {}

void TWebSessions::DropExpired(TClock::time_point now) {
  std::erase_if(Sessions_,
                [&](const auto& item) { return now - item.second.Session.LastUse >= Lifetime_; });
}

std::string TWebSessions::Open(std::string user, TClock::time_point now) {
  DropExpired(now);
  while (Sessions_.size() >= Capacity_) {
    const auto oldest =
        std::min_element(Sessions_.begin(), Sessions_.end(), [](const auto& a, const auto& b) {
          return a.second.Session.LastUse < b.second.Session.LastUse;
        });
    Sessions_.erase(oldest);
  }
  std::string value;
  do {
    // kHalf is a byte count here: 32 bytes give 64 digits, two halves of 32.
    std::array<uint8_t, kHalf> random;
    FillRandom(random.data(), random.size());
    static constexpr char kHex[] = "0123456789abcdef";
    value.clear();
    for (const uint8_t byte : random) {
      value.push_back(kHex[byte >> 4]);
      value.push_back(kHex[byte & 0xF]);
    }
    explicit_bzero(random.data(), random.size());
  } while (Sessions_.contains(std::string_view(value).substr(0, kHalf)));
  // The name must be new: emplace would keep an existing entry, and the returned cookie would not
  // match it.
  Sessions_.emplace(value.substr(0, kHalf),
                    TEntry{value.substr(kHalf), TSession{std::move(user), now, now}});
  return value;
}

// The pointer leads into the map and holds until its entry is erased, which a later Open, Find or
// Close may do.
TWebSessions::TSession* TWebSessions::Find(std::string_view cookie, TClock::time_point now) {
  if (cookie.size() != 2 * kHalf || !IsLowerHex(cookie)) return nullptr;
  const auto found = Sessions_.find(cookie.substr(0, kHalf));
  if (found == Sessions_.end() || !SameInConstantTime(cookie.substr(kHalf), found->second.Secret)) {
    return nullptr;
  }
  if (now - found->second.Session.LastUse >= Lifetime_) {
    Sessions_.erase(found);
    return nullptr;
  }
  found->second.Session.LastUse = now;
  return &found->second.Session;
}

void TWebSessions::Close(std::string_view cookie) {
  if (cookie.size() != 2 * kHalf) return;
  const auto found = Sessions_.find(cookie.substr(0, kHalf));
  if (found != Sessions_.end() && SameInConstantTime(cookie.substr(kHalf), found->second.Secret)) {
    Sessions_.erase(found);
  }
}

}  // namespace kalmir
