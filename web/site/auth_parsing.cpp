/*
 * Takes apart the request pieces a login depends on, and judges where a browser may be sent and
 * whether a write is the page's own. Small helpers work on views of the input, and the exported
 * functions build on them, keeping no state between calls. AuthorityOf is the common ground of the
 * origin checks: IsOwnOrigin compares two of its results, ReachedByAddress looks at the host
 * inside one. ComeBackPath rebuilds a path and puts it through IsLocalPath last.
 */
#include "web/site/auth_parsing.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "web/http/http_parts.h"

namespace kalmir {
namespace {

char Lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsSpace(char ch) { return ch == ' ' || ch == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool HasControl(std::string_view s) {
  for (const char ch : s) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xD0 would be negative there and
    // count as below 0x20.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

int Base64Digit(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

// Standard base64, the padding optional; nothing for any other byte or a cut-off group.
std::optional<std::string> DecodeBase64(std::string_view text) {
  while (!text.empty() && text.back() == '=' && text.size() % 4 != 1) text.remove_suffix(1);
  // Four digits make three bytes, so one digit left over holds 6 bits, less than a byte. "A="
  // loses its padding above and is refused here as "A".
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  for (const char ch : text) {
    const int digit = Base64Digit(ch);
    if (digit < 0) return std::nullopt;
    // Older bits may shift out at the top: at most 12 are pending here, as count reaches 6, 12, 10
    // and 8 in turn and falls to 4, 2 and 0 after the bytes.
    bits = (bits << 6) | static_cast<uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

bool IsUnreserved(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
         ch == '-' || ch == '.' || ch == '_' || ch == '~';
}

void AppendPercentEncoded(std::string& out, std::string_view text, bool keepSlash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    if (IsUnreserved(ch) || (keepSlash && ch == '/')) {
      out.push_back(ch);
    } else {
      // Unsigned, so that both halves index kHex within 0 to 15; byte 0xD0 comes out as "%D0".
      const auto byte = static_cast<unsigned char>(ch);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
}

// The host of an authority from AuthorityOf, without its port and brackets.
std::string_view HostOf(std::string_view authority) {
  if (authority.starts_with('[')) {
    const auto end = authority.find(']');
    // For "[::1]:8080" the ']' is at 4, so three characters from 1 on give "::1". A bracket left
    // open yields an empty host, which AuthorityOf refuses.
    return end == std::string_view::npos ? std::string_view() : authority.substr(1, end - 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::optional<std::string> CookieValue(const TWebRequest& request, std::string_view name) {
  for (const auto& [header, value] : request.Headers) {
    // An exact comparison: only a header name already in lower case is found.
    if (header != "cookie") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto end = rest.find(';');
      const std::string_view pair = Trimmed(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const auto equals = pair.find('=');
      if (equals == std::string_view::npos || Trimmed(pair.substr(0, equals)) != name) continue;
      std::string_view cookie = Trimmed(pair.substr(equals + 1));
      if (cookie.size() >= 2 && cookie.front() == '"' && cookie.back() == '"') {
        cookie = cookie.substr(1, cookie.size() - 2);
      }
      // An empty value does not end the search: "a=; a=x" gives "x" for the name a.
      if (!cookie.empty()) return std::string(cookie);
    }
  }
  return std::nullopt;
}

std::optional<TBasicCredentials> ParseBasicAuthorization(std::string_view header) {
  header = Trimmed(header);
  const auto space = header.find_first_of(" \t");
  if (space == std::string_view::npos || !SameLetters(header.substr(0, space), "basic")) {
    return std::nullopt;
  }
  auto decoded = DecodeBase64(Trimmed(header.substr(space)));
  if (!decoded || HasControl(*decoded)) return std::nullopt;
  const auto colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  TBasicCredentials credentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
  // The decoded text held the password too; it goes no further than the credentials.
  std::fill(decoded->begin(), decoded->end(), '\0');
  return credentials;
}

std::optional<std::string> FormField(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    const auto end = body.find('&');
    const std::string_view pair = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    const auto equals = pair.find('=');
    // Without '=', equals is npos and the whole pair is the key; such a field is present with an
    // empty value.
    const std::string_view key = pair.substr(0, equals);
    // Field names of our own forms are plain words; a name sent encoded is decoded first.
    if (key != name && http::PercentDecode(key, true) != name) continue;
    return equals == std::string_view::npos ? std::string()
                                            : http::PercentDecode(pair.substr(equals + 1), true);
  }
  return std::nullopt;
}

std::optional<std::string> AuthorityOf(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = url.substr(0, separator);
  const bool http = SameLetters(scheme, "http");
  if (!http && !SameLetters(scheme, "https")) return std::nullopt;
  std::string_view rest = url.substr(separator + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.empty()) return std::nullopt;
  std::string authority;
  authority.reserve(rest.size());
  for (const char ch : rest) {
    const char lower = Lower(ch);
    const bool allowed = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') ||
                         lower == '.' || lower == '-' || lower == ':' || lower == '[' ||
                         lower == ']' || lower == '_';
    // '@' is not in the set, which is how user info gets refused; '%' and non-ASCII host names go
    // the same way.
    if (!allowed) return std::nullopt;
    authority.push_back(lower);
  }
  const std::string_view defaultPort = http ? ":80" : ":443";
  // Inside brackets ":80" can be part of an address, so after a leading '[' the port is cut only
  // when it follows ']'. For "[::1]:80" the index is 8 - 3 - 1 = 4, the closing bracket.
  if (authority.ends_with(defaultPort) &&
      (!authority.starts_with('[') ||
       authority[authority.size() - defaultPort.size() - 1] == ']')) {
    authority.resize(authority.size() - defaultPort.size());
  }
  if (HostOf(authority).empty()) return std::nullopt;
  return authority;
}

bool IsOwnOrigin(const TWebRequest& request) {
  const auto own = AuthorityOf(request.Origin);
  if (!own) return false;
  const std::string* claimed = request.Header("origin");
  if (!claimed) claimed = request.Header("referer");
  if (!claimed) return false;
  const auto theirs = AuthorityOf(Trimmed(*claimed));
  return theirs && *theirs == *own;
}

bool ReachedByAddress(const TWebRequest& request) {
  // A client that names no host (HTTP/1.0 without Host) is no browser led by a name.
  if (request.Origin.empty()) return request.Header("host") == nullptr;
  const auto authority = AuthorityOf(request.Origin);
  if (!authority) return false;
  const std::string host(HostOf(*authority));
  if (host == "localhost") return true;
  std::array<unsigned char, 16> address{};
  return inet_pton(AF_INET, host.c_str(), address.data()) == 1 ||
         (authority->starts_with('[') && inet_pton(AF_INET6, host.c_str(), address.data()) == 1);
}

bool IsLocalPath(std::string_view next) {
  if (next.empty() || next.size() > 2048 || next.front() != '/') return false;
  // Browsers take "//host" as another site and read '\' like '/', so either form would lead away
  // from this one.
  if (next.size() > 1 && (next[1] == '/' || next[1] == '\\')) return false;
  for (const char ch : next) {
    const auto byte = static_cast<unsigned char>(ch);
    // Refusing bytes up to 0x20 keeps line breaks and spaces out of the redirect target; bytes
    // from 0x7F up have to come percent-encoded.
    if (byte <= 0x20 || byte >= 0x7F || ch == '\\') return false;
  }
  return true;
}

std::string ComeBackPath(const TWebRequest& request) {
  std::string path;
  if (request.RawPath.starts_with('/')) {
    path = request.RawPath;
  } else {
    AppendPercentEncoded(path, request.Path, true);
  }
  // A raw path with its own '?' already carries the query, so appending Query would double it.
  if (path.find('?') == std::string::npos && !request.Query.empty()) {
    char separator = '?';
    for (const auto& [name, value] : request.Query) {
      path.push_back(separator);
      separator = '&';
      AppendPercentEncoded(path, name, false);
      path.push_back('=');
      AppendPercentEncoded(path, value, false);
    }
  }
  // Checked on the finished text, since encoding and the query can push it past the 2048 bytes
  // allowed.
  return IsLocalPath(path) ? path : std::string("/");
}

std::string PercentEncodePath(std::string_view path) {
  std::string out;
  AppendPercentEncoded(out, path, true);
  return out;
}

}  // namespace kalmir
