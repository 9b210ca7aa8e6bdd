/*
 * Checks a password by running libcrypt with the stored hash, and remembers pairs as keyed
 * digests. The two classes do not call each other: Remember stores whatever pair it is given, so
 * the caller must pass only pairs that Matches accepted. Both compare through SameInConstantTime.
 * Matches and Knows change their object (work area, counter, order of entries), so calls on one
 * object must not overlap.
 */
#include "web/site/password_check.h"

#include <crypt.h>
#include <nettle/hmac.h>
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kalmir {

bool SameInConstantTime(std::string_view given, std::string_view expected) {
  // The length is noted apart because missing bytes are read as 0: without it, ab would equal ab
  // followed by a NUL.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char ours = static_cast<unsigned char>(expected[i]);
    const unsigned char theirs = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(ours ^ theirs);
  }
  return difference == 0;
}

void FillRandom(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until the buffer is full.
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
}

struct TPasswordCheck::TWorkArea {
  crypt_data Data;
};

TPasswordCheck::TPasswordCheck(std::string hash)
    : Hash_(std::move(hash)), Work_(std::make_unique<TWorkArea>()) {}

// Defined here, where TWorkArea is complete, since unique_ptr must be able to delete it. The wipes
// run before the members are freed.
TPasswordCheck::~TPasswordCheck() {
  explicit_bzero(Work_.get(), sizeof(TWorkArea));
  explicit_bzero(Hash_.data(), Hash_.size());
}

std::string TPasswordCheck::Problem() const {
  if (Hash_.empty()) return "http_password_file holds no hash: no login can succeed";
  switch (crypt_checksalt(Hash_.c_str())) {
    case CRYPT_SALT_OK:
      return "";
    case CRYPT_SALT_METHOD_LEGACY:
      return "the hash of http_password_file is of an old, weak method; write a new one with "
             "mkpasswd -m yescrypt";
    default:
      return "the hash of http_password_file is of a method this system's libcrypt does not "
             "take: no login can succeed; write a new one with mkpasswd -m yescrypt";
  }
}

bool TPasswordCheck::Usable() const {
  if (Hash_.empty()) return false;
  const int verdict = crypt_checksalt(Hash_.c_str());
  return verdict == CRYPT_SALT_OK || verdict == CRYPT_SALT_METHOD_LEGACY;
}

bool TPasswordCheck::Matches(std::string_view password) {
  // crypt reads a C string: a password with a NUL byte would be checked only up to it.
  if (!Usable() || password.find('\0') != std::string_view::npos) return false;
  ++Checks_;
  std::string phrase(password);
  Work_->Data.initialized = 0;
  // The whole stored hash serves as the setting: crypt_rn takes method and salt from its front
  // and, for the right password, gives the same string back. The result lies in the work area, so
  // it is compared before the wipe.
  const char* result = crypt_rn(phrase.c_str(), Hash_.c_str(), &Work_->Data, sizeof(crypt_data));
  const bool same = result != nullptr && result[0] != '*' && SameInConstantTime(result, Hash_);
  explicit_bzero(phrase.data(), phrase.size());
  explicit_bzero(&Work_->Data, sizeof(crypt_data));
  return same;
}

TCredentialCache::TCredentialCache(std::size_t capacity, TClock::duration lifetime)
    : Capacity_(capacity), Lifetime_(lifetime) {
  FillRandom(Key_.data(), Key_.size());
}

// The pairs alice, one and alic, eone join into the same eight letters, but the lengths 5 and 4
// give them different digests.
TCredentialCache::TDigest TCredentialCache::DigestOf(std::string_view user,
                                                     std::string_view password) const {
  hmac_sha256_ctx context;
  hmac_sha256_set_key(&context, Key_.size(), Key_.data());
  // The user's length first, so no split of one text into user and password is another's.
  const uint64_t userLength = user.size();
  hmac_sha256_update(&context, sizeof(userLength), reinterpret_cast<const uint8_t*>(&userLength));
  hmac_sha256_update(&context, user.size(), reinterpret_cast<const uint8_t*>(user.data()));
  hmac_sha256_update(&context, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
  TDigest digest;
  hmac_sha256_digest(&context, digest.size(), digest.data());
  explicit_bzero(&context, sizeof(context));
  return digest;
}

void TCredentialCache::Remember(std::string_view user, std::string_view password,
                                TClock::time_point now) {
  // With no capacity the erase below would run on an empty vector.
  if (Capacity_ == 0) return;
  // Knows drops stale entries and refreshes a pair already held, so no pair is stored twice, and a
  // full cache loses its front entry, the least recently used.
  if (Knows(user, password, now)) return;
  if (Entries_.size() >= Capacity_) Entries_.erase(Entries_.begin());
  Entries_.push_back({DigestOf(user, password), now});
}

bool TCredentialCache::Knows(std::string_view user, std::string_view password,
                             TClock::time_point now) {
  std::erase_if(Entries_, [&](const TEntry& entry) { return now - entry.LastUse >= Lifetime_; });
  const TDigest digest = DigestOf(user, password);
  const std::string_view wanted(reinterpret_cast<const char*>(digest.data()), digest.size());
  // Every entry is compared, so the time says nothing of which one matched.
  auto found = Entries_.end();
  for (auto it = Entries_.begin(); it != Entries_.end(); ++it) {
    const std::string_view stored(reinterpret_cast<const char*>(it->Digest.data()),
                                  it->Digest.size());
    if (SameInConstantTime(wanted, stored)) found = it;
  }
  if (found == Entries_.end()) return false;
  // Copied first, since erase moves later entries down over it; going to the back keeps the order
  // Remember evicts by.
  TEntry entry = *found;
  entry.LastUse = now;
  Entries_.erase(found);
  Entries_.push_back(entry);
  return true;
}

}  // namespace kalmir
