// The pieces of an HTTP exchange that the server works out itself, around what the library
// parses: the request target's decoding, the page's own origin, and the validators and
// compression of an answer. Pure functions, so each is tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/http/web_site.h"

namespace kalmir::http {

// %XX becomes its byte (a broken escape stays as it is); with plusIsSpace, '+' is a space too,
// as forms send a query.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// "a=1&b=x%20y&c" -> (a,1) (b,"x y") (c,""), in order; empty pieces are skipped; at most
// mostPairs pairs, the rest left unread. A form's body (application/x-www-form-urlencoded) has
// the same form.
TWebHeaders ParseQuery(std::string_view query, std::size_t mostPairs = SIZE_MAX);

// "http://host:port" (https under TLS) from the Host header, host in lower case and the
// scheme's default port left out, as browsers write Origin; empty when host is missing or
// holds anything but the characters of a host name, an IP address and a port.
std::string OriginFor(const std::string* host, bool tls);

// Whether an Accept-Encoding value takes gzip (not with q=0).
bool AcceptsGzip(std::string_view acceptEncoding);

// Text, JSON, SVG, JavaScript and CSS: what gzip makes smaller.
bool Compressible(std::string_view contentType);

// The gzip member of body (RFC 1952); empty when zlib fails.
std::string Gzip(std::string_view body);

// A weak validator of body's bytes: W/"<16 hex digits>".
std::string BodyEtag(std::string_view body);

// Whether If-None-Match (a list of tags or "*") names etag, compared weakly (W/ ignored).
bool NoneMatchHits(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace kalmir::http
