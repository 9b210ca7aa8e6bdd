// What the web server hands a site and what a site answers: the one seam between the HTTP
// machinery (web/http: the library, the event loop, TLS, limits, compression, validators,
// the security headers every answer carries) and the pages and API (web/site). A site never
// sees a socket; the server never sees a call or a phone book entry.
//
// A request is answered exactly once through its TWebReply: at once from Handle, or later
// from a handler of the same event loop (a login slowed down, a fetch that ends). A reply
// dropped without an answer is answered 500 by the server. An event stream (Server-Sent
// Events) is an answer that stays open: the site keeps the stream and sends on it when it
// has something to say; the connection sleeps in between.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalmir {

using TWebHeaders = std::vector<std::pair<std::string, std::string>>;

struct TWebRequest {
  std::string Method;  // "GET", "HEAD", "POST", "PUT", "DELETE", ...
  std::string Path;    // percent-decoded, as the client sent it: "/number/1234567"
  std::string RawPath;  // as sent, before decoding
  TWebHeaders Query;    // decoded name=value pairs in order
  TWebHeaders Headers;  // names in lower case
  std::string Body;     // at most the server's bound (a larger one never reaches the site: 413)
  std::string PeerAddress;  // numeric, without port
  bool Tls = false;
  // The page's own origin as the client reached it: "http://host:port" from the Host header.
  std::string Origin;

  // The first value of a header (name in lower case), nullptr when absent.
  const std::string* Header(std::string_view lowerName) const;
  // The first value of a query parameter, nullptr when absent.
  const std::string* QueryValue(std::string_view name) const;
};

struct TWebResponse {
  int Status = 200;
  std::string ContentType;  // "text/html; charset=utf-8", "application/json", ...
  std::string Body;
  // Set-Cookie, Location, ETag, Cache-Control, WWW-Authenticate, Allow, ...; a site's ETag
  // stands, otherwise the server makes one for a 200 answer to GET (and 304s a match).
  TWebHeaders Headers;
};

// An open stream of Server-Sent Events.
class TEventStream {
 public:
  virtual ~TEventStream() = default;
  // Queues whole event text ("id: 7\nevent: call\ndata: {...}\n\n") and wakes the
  // connection. A client that does not read is closed once its queue passes the server's
  // bound, never grown without end.
  virtual void Send(std::string_view eventText) = 0;
  // False once the peer is gone or the stream was closed; the site then drops it.
  virtual bool Open() const = 0;
  virtual void Close() = 0;
};

class TWebReply {
 public:
  virtual ~TWebReply() = default;
  virtual void Respond(TWebResponse response) = 0;
  // Answers with 200 text/event-stream (headers added) and keeps the connection open.
  virtual std::shared_ptr<TEventStream> StartEventStream(TWebHeaders headers = {}) = 0;
};

class TWebSite {
 public:
  virtual ~TWebSite() = default;
  virtual void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) = 0;
};

}  // namespace kalmir
