/*
 * Checks the address rules from text to verdict: a rule text is parsed, then peers built by Peer
 * are put to AddressAllowed. The first test covers separators, prefix lengths, mapped addresses
 * and the empty list; the second compares whole error messages, so a change of wording in the
 * parser has to be made here as well.
 */
#include "outlets/address_rule.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace kalmir {
namespace {

// Text that is neither kind of address leaves the family at zero, which AddressAllowed refuses
// when there are rules.
sockaddr_storage Peer(const std::string& text) {
  sockaddr_storage peer{};
  auto* four = reinterpret_cast<sockaddr_in*>(&peer);
  auto* six = reinterpret_cast<sockaddr_in6*>(&peer);
  if (inet_pton(AF_INET, text.c_str(), &four->sin_addr) == 1) {
    four->sin_family = AF_INET;
  } else if (inet_pton(AF_INET6, text.c_str(), &six->sin6_addr) == 1) {
    six->sin6_family = AF_INET6;
  }
  return peer;
}

TEST(AddressRuleTest, PeersInAndOutOfTheRules) {
  const auto rules = ParseAddressRules("127.0.0.1 192.168.1.0/24, fd00::/8\t::1 10.1.2.3/15");
  ASSERT_TRUE(rules) << rules.Error().Message;
  ASSERT_EQ(rules->size(), 5u);
  struct TCase {
    const char* Peer;
    bool Allowed;
  } cases[] = {
      {"127.0.0.1", true},       {"127.0.0.2", false},   {"192.168.1.200", true},
      {"192.168.2.1", false},    {"::1", true},          {"::2", false},
      {"fd12:3456::1", true},    {"fe80::1", false},     {"::ffff:192.168.1.7", true},
      {"::ffff:8.8.8.8", false}, {"10.0.255.255", true}, {"10.2.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressAllowed(*rules, Peer(c.Peer)), c.Allowed) << c.Peer;
  // No rules: everyone; the whole space: everyone of that family.
  EXPECT_TRUE(AddressAllowed({}, Peer("8.8.8.8")));
  const auto any4 = ParseAddressRules("0.0.0.0/0");
  ASSERT_TRUE(any4);
  EXPECT_TRUE(AddressAllowed(*any4, Peer("8.8.8.8")));
  // A size of 0 still compares the family, so an IPv6 peer stays out.
  EXPECT_FALSE(AddressAllowed(*any4, Peer("2001:db8::1")));
}

TEST(AddressRuleTest, WhatIsNotAnAddressOrNetworkIsNamed) {
  struct TCase {
    const char* Text;
    const char* Problem;
  } cases[] = {
      {"localhost",
       "\"localhost\" is not an address or network; write for example 192.168.1.0/24 or ::1"},
      {"127.0.0.1 192.168.1.0/33", "\"192.168.1.0/33\" has a network size other than 0 to 32"},
      {"::1/129", "\"::1/129\" has a network size other than 0 to 128"},
      {"10.0.0.0/", "\"10.0.0.0/\" has a network size other than 0 to 32"},
      {"10.0.0.0/8x", "\"10.0.0.0/8x\" has a network size other than 0 to 32"},
      {"[::1]", "\"[::1]\" is not an address or network; write for example 192.168.1.0/24 or ::1"},
  };
  for (const auto& c : cases) {
    const auto rules = ParseAddressRules(c.Text);
    // Asserted, since the next line reads the error, which only a failed result has.
    ASSERT_FALSE(rules) << c.Text;
    EXPECT_EQ(rules.Error().Message, c.Problem) << c.Text;
  }
  // Blank text is no error: it gives the empty list.
  const auto none = ParseAddressRules("  ");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace kalmir
