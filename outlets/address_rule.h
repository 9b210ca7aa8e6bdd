// Who may connect to a feed that has no login of its own: a list of addresses and networks,
// written as NCID's own hosts rule is, for example "127.0.0.1 192.168.1.0/24 ::1".
//
//   - Items are separated by spaces, tabs or commas. Each is an IPv4 or IPv6 address, with
//     "/bits" for a network (0-32, 0-128); an address alone is that one host.
//   - An empty list lets everyone in (the feed's address then decides who reaches it).
//   - A client on an IPv4-mapped IPv6 address (::ffff:192.168.1.5, from a listener on [::])
//     is judged by its IPv4 address.
#pragma once

#include <sys/socket.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace kalmir {

struct TAddressRule {
  int Family = AF_INET;                   // AF_INET or AF_INET6
  std::array<unsigned char, 16> Bytes{};  // 4 used for AF_INET
  int Bits = 32;
  bool operator==(const TAddressRule&) const = default;
};

// The rules of text, or the error naming the item that is not an address.
text::TResult<std::vector<TAddressRule>> ParseAddressRules(std::string_view text);

// Whether the peer (as accept filled it) may connect under rules.
bool AddressAllowed(const std::vector<TAddressRule>& rules, const sockaddr_storage& peer);

}  // namespace kalmir
