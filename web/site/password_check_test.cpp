/*
 * Tests the password check against real hashes from mkpasswd and libcrypt, then the constant-time
 * comparison and the credential cache. The cache is given made-up times, so its ten-minute
 * lifetime passes without waiting.
 */
#include "web/site/password_check.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

namespace kalmir {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// What the README tells the user to run, with the password on standard input.
std::string Mkpasswd(const std::string& password) {
  // The quoted EOF keeps the shell from expanding anything in the password; a line EOF within it
  // would end the input early.
  const std::string command =
      std::string(KALMIR_MKPASSWD) + " -m yescrypt -s <<'EOF'\n" + password + "\nEOF\n";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  // fgets keeps the newline, so trailing ones are cut below: Matches compares whole strings, and a
  // hash with one left on would match nothing.
  std::string out;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Takes a setting alone, method and salt, to make a hash of a chosen method; empty when crypt_rn
// fails.
std::string CryptWith(const char* setting, const std::string& password) {
  crypt_data data{};
  const char* hash = crypt_rn(password.c_str(), setting, &data, sizeof data);
  return hash ? hash : "";
}

TEST(PasswordCheckTest, TheHashOfMkpasswdTakesItsPasswordOnly) {
  const std::string hash = Mkpasswd("correct horse");
  ASSERT_TRUE(hash.starts_with("$y$")) << hash;
  TPasswordCheck check(hash);
  EXPECT_EQ(check.Problem(), "");
  EXPECT_TRUE(check.Matches("correct horse"));
  EXPECT_FALSE(check.Matches("correct hors"));
  EXPECT_FALSE(check.Matches("correct horse "));
  EXPECT_FALSE(check.Matches(""));
  // crypt reads a C string: what follows a NUL byte must not be ignored.
  EXPECT_FALSE(check.Matches(std::string("correct horse\0tail", 18)));
  // The four plain tries ran the method, the empty password among them; the one with a NUL byte
  // was refused before it was counted.
  EXPECT_EQ(check.Checks(), 4u);
}

TEST(PasswordCheckTest, HashesThatNoPasswordOrOnlyAWeakOneMatches) {
  struct TCase {
    std::string Hash;
    bool Usable;
    const char* ProblemHas;
  };
  const TCase cases[] = {
      {CryptWith("$5$rounds=1000$saltsalt$", "pw"), true, ""},
      {CryptWith("$1$saltsalt$", "pw"), true, "weak"},
      {"$unknown$abc$def", false, "does not take"},
      {"", false, "no hash"},
  };
  for (const auto& c : cases) {
    TPasswordCheck check(c.Hash);
    EXPECT_EQ(check.Usable(), c.Usable) << c.Hash;
    EXPECT_NE(check.Problem().find(c.ProblemHas), std::string::npos) << check.Problem();
    // Weak is not unusable: the $1$ hash draws a warning but still takes its password.
    EXPECT_EQ(check.Matches("pw"), c.Usable) << c.Hash;
  }
}

TEST(PasswordCheckTest, ConstantTimeComparisonIsStillAComparison) {
  EXPECT_TRUE(SameInConstantTime("abc", "abc"));
  EXPECT_TRUE(SameInConstantTime("", ""));
  EXPECT_FALSE(SameInConstantTime("abd", "abc"));
  EXPECT_FALSE(SameInConstantTime("ab", "abc"));
  EXPECT_FALSE(SameInConstantTime("abcd", "abc"));
  EXPECT_FALSE(SameInConstantTime(std::string("ab\0", 3), "ab"));
}

TEST(CredentialCacheTest, KnowsTheLastVerifiedPairsForTheirLifetime) {
  TCredentialCache cache(2, 10min);
  const auto t0 = TClock::time_point() + 1h;
  cache.Remember("alice", "one", t0);
  EXPECT_TRUE(cache.Knows("alice", "one", t0 + 9min));
  // A pair is not its split elsewhere, nor the same with another password.
  EXPECT_FALSE(cache.Knows("alic", "eone", t0));
  EXPECT_FALSE(cache.Knows("alice", "two", t0));
  cache.Remember("alice", "two", t0 + 9min);
  cache.Remember("bob", "three", t0 + 9min);  // the least recently used goes
  // The cache has two places, so storing bob's pair pushed out the front entry, alice with one.
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_FALSE(cache.Knows("alice", "one", t0 + 9min));
  EXPECT_TRUE(cache.Knows("alice", "two", t0 + 18min));  // used: its lifetime starts again
  // This pair was last used at 9min, so at 19min its 10min are over.
  EXPECT_FALSE(cache.Knows("bob", "three", t0 + 19min));
  // The use at 18min restarted the lifetime, which ends at exactly 28min.
  EXPECT_FALSE(cache.Knows("alice", "two", t0 + 28min));
}

}  // namespace
}  // namespace kalmir
