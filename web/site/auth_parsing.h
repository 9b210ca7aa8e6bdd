// The parts of a request the login gate reads, taken apart without trusting a byte of them:
// the session cookie, an HTTP Basic Authorization header, a login form's body, the origin of
// a write, and the page to go back to after the login.
//
// Every parser is bounded: it never allocates more than its input, never loops more than once
// over it, and answers "nothing" for anything it cannot read whole rather than guessing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "web/http/web_site.h"

namespace kalmir {

// The value of cookie `name` in the Cookie headers of the request ("a=1; b=2"); the first
// one given wins. Empty values count as absent.
std::optional<std::string> CookieValue(const TWebRequest& request, std::string_view name);

struct TBasicCredentials {
  std::string User;
  std::string Password;
};

// "Basic <base64 of user:password>", the scheme in any case. Nothing for another scheme,
// broken base64, a missing ':' or a decoded text with a control character.
std::optional<TBasicCredentials> ParseBasicAuthorization(std::string_view header);

// One field of an application/x-www-form-urlencoded body: '+' is a space, %XX a byte; a '%'
// not followed by two hex digits stays as it is. Nothing when the field is absent; the first
// of several wins.
std::optional<std::string> FormField(std::string_view body, std::string_view name);

// The "host[:port]" of an origin or of an absolute URL ("http://Host:80/x" -> "host"), in
// lower case, without the port that is the scheme's default (80 for http, 443 for https).
// Nothing for another scheme, user info, or anything that is no origin ("null").
std::optional<std::string> AuthorityOf(std::string_view url);

// Whether a write carries the page's own origin: its Origin header, or without one its
// Referer, names the authority the request reached (TWebRequest::Origin). Behind a proxy
// that ends TLS the scheme the browser saw differs from the server's, so only the
// authority is compared. A write with neither header is not the page's own.
bool IsOwnOrigin(const TWebRequest& request);

// Whether the host a request reached is an IP address or "localhost" (or the request names
// no host at all): a page reached by any other name may be a foreign name that was pointed
// at this machine to read it.
bool ReachedByAddress(const TWebRequest& request);

// Whether `next` may be where a login sends the browser: a path of this site ("/..."), not
// "//host" nor "/\host", at most 2 KiB of printable ASCII.
bool IsLocalPath(std::string_view next);

// The request's path and query as a local path for coming back after the login ("/" when
// it would not be one).
std::string ComeBackPath(const TWebRequest& request);

// "%XX" for every byte outside the unreserved characters and '/'.
std::string PercentEncodePath(std::string_view path);

}  // namespace kalmir
