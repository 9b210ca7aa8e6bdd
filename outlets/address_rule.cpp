/*
 * Turns a text of addresses and networks into rules, and tests a connecting peer against them.
 * ParseAddressRules stores each item as a family, address bytes in network order and a count of
 * leading bits that must agree; AddressAllowed takes the same form from the peer's socket address,
 * and Matches compares the two. One bad item fails the whole text, so no partial list is returned.
 */
#include "outlets/address_rule.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace kalmir {

namespace {

// The family is compared first because an IPv4 peer has only 4 bytes to read. With Bits 0 nothing
// is compared and the whole family matches.
bool Matches(const TAddressRule& rule, int family, const unsigned char* bytes) {
  if (rule.Family != family) return false;
  const int whole = rule.Bits / 8;
  if (std::memcmp(rule.Bytes.data(), bytes, static_cast<std::size_t>(whole)) != 0) return false;
  const int rest = rule.Bits % 8;
  // Returning here also keeps a /128 rule from reading a 17th byte.
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (rule.Bytes[static_cast<std::size_t>(whole)] & mask) == (bytes[whole] & mask);
}

}  // namespace

text::TResult<std::vector<TAddressRule>> ParseAddressRules(std::string_view text) {
  std::vector<TAddressRule> rules;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto start = text.find_first_not_of(" \t,", pos);
    if (start == std::string_view::npos) break;
    auto end = text.find_first_of(" \t,", start);
    if (end == std::string_view::npos) end = text.size();
    pos = end;
    const std::string_view item = text.substr(start, end - start);
    const auto slash = item.find('/');
    const std::string address(item.substr(0, slash));
    TAddressRule rule;
    if (inet_pton(AF_INET, address.c_str(), rule.Bytes.data()) == 1) {
      rule.Family = AF_INET;
      rule.Bits = 32;
    } else if (inet_pton(AF_INET6, address.c_str(), rule.Bytes.data()) == 1) {
      rule.Family = AF_INET6;
      rule.Bits = 128;
    } else {
      return text::Failure(
          "\"" + std::string(item) +
          "\" is not an address or network; write for example 192.168.1.0/24 or ::1");
    }
    if (slash != std::string_view::npos) {
      const std::string_view bits = item.substr(slash + 1);
      int value = -1;
      const auto [at, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), value);
      // from_chars stops at the x of "8x" without an error, so the end position is checked too.
      if (bits.empty() || ec != std::errc() || at != bits.data() + bits.size() || value < 0 ||
          value > rule.Bits) {
        return text::Failure("\"" + std::string(item) + "\" has a network size other than 0 to " +
                             std::to_string(rule.Bits));
      }
      rule.Bits = value;
    }
    rules.push_back(rule);
  }
  return rules;
}

bool AddressAllowed(const std::vector<TAddressRule>& rules, const sockaddr_storage& peer) {
  if (rules.empty()) return true;
  int family = peer.ss_family;
  const unsigned char* bytes = nullptr;
  if (family == AF_INET) {
    bytes = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr);
  } else if (family == AF_INET6) {
    const auto* six = &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
    bytes = reinterpret_cast<const unsigned char*>(six);
    if (IN6_IS_ADDR_V4MAPPED(six)) {
      family = AF_INET;
      // The IPv4 address is the last 4 of the 16 bytes.
      bytes += 12;
    }
  } else {
    return false;
  }
  for (const TAddressRule& rule : rules) {
    if (Matches(rule, family, bytes)) return true;
  }
  return false;
}

}  // namespace kalmir
