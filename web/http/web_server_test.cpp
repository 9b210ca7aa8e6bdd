/*
 * Runs a live TWebServer over loopback sockets, with client, server and site sharing one thread
 * and one event loop. A test sets the configuration and perhaps the site's handler, starts the
 * server through the fixture, sends requests, and then checks both the answer and what the site
 * recorded. Nothing on the server's side moves unless the loop is turned, so tests that wait for a
 * close or a count turn it themselves, in loops with a bound. A second fixture swaps in a handler
 * that opens event streams and keeps them, for the tests of sleeping, waking and closing.
 */
#include "web/http/web_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/http/testing_web_client.h"

namespace kalmir {
namespace {

using testing::THttpAnswer;
using testing::TWebClient;
using namespace std::chrono_literals;

// A site that keeps a copy of each request before it answers, so a test can also prove that a
// refused request never got here: Requests then stays as it was.
class TTestSite : public TWebSite {
 public:
  using THandler = std::function<void(const TWebRequest&, std::shared_ptr<TWebReply>)>;
  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) override {
    Requests.push_back(request);
    // A handler set by the test takes over the reply completely; the default "hello" answer below
    // is not sent as well, since a reply is answered once.
    if (OnRequest) {
      OnRequest(request, std::move(reply));
      return;
    }
    TWebResponse response;
    response.ContentType = "text/plain; charset=utf-8";
    response.Body = "hello " + request.Path;
    reply->Respond(std::move(response));
  }
  // May be set or replaced at any time before the request arrives. Handlers that capture a test's
  // locals by reference must not be called after the test body ends.
  THandler OnRequest;
  std::vector<TWebRequest> Requests;
};

// Members are destroyed in reverse order, so Server goes first, while the loop, the site and the
// log its callback writes to still exist. Keep Server declared last.
class WebServerTest : public ::testing::Test {
 protected:
  // Builds the server and listens. The default configuration has port 0, so the system picks a
  // free port and tests don't collide; clients must ask Port() afterwards.
  TWebServer& Start(TWebServerConfig config = {}) {
    Server = std::make_unique<TWebServer>(
        Loop, std::move(config), Site, [this](std::string_view line) { Log.emplace_back(line); });
    auto started = Server->Start();
    // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and this
    // one returns a reference.
    EXPECT_TRUE(started.Ok()) << (started.Ok() ? "" : started.Error().Message);
    return *Server;
  }
  uint16_t Port() const { return Server->Port(); }

  platform::TEventLoop Loop;
  TTestSite Site;
  std::vector<std::string> Log;
  std::unique_ptr<TWebServer> Server;
};

TEST_F(WebServerTest, AnswersWithTheSecurityHeadersAndNoServerVersion) {
  Start();
  TWebClient client(Loop, Port());
  // One request line covers the decoding rules: an escaped space in the path, a plus sign, an
  // escaped hyphen and a parameter without a value, plus a header name in mixed case.
  auto answer =
      client.Request("GET", "/number/12%2034?q=a+b&mask=1-2%2D&flag", "X-Mixed-Case: v\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Status, 200);
  EXPECT_EQ(answer->Body, "hello /number/12 34");
  EXPECT_EQ(*answer->Header("content-security-policy"),
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  EXPECT_EQ(*answer->Header("x-content-type-options"), "nosniff");
  EXPECT_EQ(*answer->Header("referrer-policy"), "same-origin");
  EXPECT_EQ(answer->Header("server"), nullptr);

  ASSERT_EQ(Site.Requests.size(), 1u);
  const TWebRequest& request = Site.Requests[0];
  EXPECT_EQ(request.Method, "GET");
  // The path is handed over twice: RawPath keeps "%20" as sent, while Path has it turned into a
  // space.
  EXPECT_EQ(request.RawPath, "/number/12%2034");
  EXPECT_EQ(request.Path, "/number/12 34");
  // In the query "a+b" becomes "a b", "1-2%2D" becomes "1-2-", and the bare "flag" is kept with an
  // empty value instead of being dropped.
  EXPECT_EQ(request.Query, (TWebHeaders{{"q", "a b"}, {"mask", "1-2-"}, {"flag", ""}}));
  ASSERT_NE(request.Header("x-mixed-case"), nullptr);
  EXPECT_EQ(*request.Header("x-mixed-case"), "v");
  EXPECT_EQ(request.PeerAddress, "127.0.0.1");
  EXPECT_FALSE(request.Tls);
  EXPECT_EQ(request.Origin, "http://127.0.0.1:" + std::to_string(Port()));
}

// Unpacks one whole gzip body. Damaged or cut-off input gives an empty string, which then fails
// the comparison with the expected page; so does a result over the 1 MiB buffer.
std::string Gunzip(const std::string& packed) {
  std::string out(1 << 20, '\0');
  z_stream zs{};
  // 15 is the largest window and the added 16 makes zlib accept the gzip wrapper only, so a body
  // in bare zlib format would fail here.
  inflateInit2(&zs, 15 + 16);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // All the input is present and the buffer is large enough for these pages, so a single call with
  // Z_FINISH must reach Z_STREAM_END.
  const int result = inflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return result == Z_STREAM_END ? out : "";
}

TEST_F(WebServerTest, ServesAnIpv6AddressAndOnlyThat) {
  TWebServerConfig config;
  config.Host = "::1";
  Start(config);
  // A plain socket is used for IPv6. It must not block: the server answers on this same thread, so
  // a blocking connect or recv could keep the loop from ever running.
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(Port());
  address.sin6_addr = in6addr_loopback;
  connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const std::string request = "GET /six HTTP/1.1\r\nHost: [::1]:" + std::to_string(Port()) +
                              "\r\nConnection: close\r\n\r\n";
  std::string answer;
  bool sent = false;
  for (int i = 0; i < 200 && answer.find("hello /six") == std::string::npos; ++i) {
    Loop.RunOnce(5);
    // The connect may still be under way in the first rounds, when send fails; it is tried again
    // each round until it succeeds once, so the request goes out a single time.
    if (!sent) sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  EXPECT_NE(answer.find("hello /six"), std::string::npos);
  ASSERT_EQ(Site.Requests.size(), 1u);
  EXPECT_EQ(Site.Requests[0].PeerAddress, "::1");
  // An IPv6 host needs its brackets in an origin, although PeerAddress just above has none.
  EXPECT_EQ(Site.Requests[0].Origin, "http://[::1]:" + std::to_string(Port()));
  // Not on IPv4's loopback.
  TWebClient four(Loop, Port());
  EXPECT_FALSE(four.Request("GET", "/"));
}

TEST_F(WebServerTest, KeepsTheConnectionForTheNextRequest) {
  Start();
  TWebClient client(Loop, Port());
  for (const char* path : {"/a", "/b", "/c"}) {
    auto answer = client.Request("GET", path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->Body, std::string("hello ") + path);
  }
  // Three answers and one open connection: the requests shared it, rather than each opening its
  // own.
  EXPECT_EQ(Server->ConnectionCount(), 1u);
  EXPECT_EQ(Site.Requests.size(), 3u);
}

TEST_F(WebServerTest, GzipsTextForAClientThatTakesIt) {
  const std::string page = "<!doctype html>" + std::string(5000, 'x');
  Site.OnRequest = [&](const TWebRequest& request, std::shared_ptr<TWebReply> reply) {
    TWebResponse response;
    response.ContentType = request.Path == "/png" ? "image/png" : "text/html; charset=utf-8";
    response.Body = request.Path == "/small" ? "tiny" : page;
    reply->Respond(std::move(response));
  };
  Start();
  TWebClient client(Loop, Port());
  struct TCase {
    const char* Path;
    const char* Accept;
    bool Gzipped;
    bool Varies;
  };
  // A text answer carries Vary even when it goes out unpacked, because a cache must know that
  // another client could get a different form. "gzip;q=0" names the coding but refuses it, "tiny"
  // is sent as it is, and an image is neither packed nor varied.
  const TCase cases[] = {
      {"/", "Accept-Encoding: gzip, br\r\n", true, true},
      {"/", "", false, true},
      {"/", "Accept-Encoding: gzip;q=0\r\n", false, true},
      {"/small", "Accept-Encoding: gzip\r\n", false, true},
      {"/png", "Accept-Encoding: gzip\r\n", false, false},
  };
  for (const auto& c : cases) {
    auto answer = client.Request("GET", c.Path, c.Accept);
    ASSERT_TRUE(answer) << c.Path << " " << c.Accept;
    const std::string* coding = answer->Header("content-encoding");
    EXPECT_EQ(coding != nullptr && *coding == "gzip", c.Gzipped) << c.Path << " " << c.Accept;
    EXPECT_EQ(answer->Header("vary") != nullptr, c.Varies) << c.Path;
    const std::string expected = std::string(c.Path) == "/small" ? "tiny" : page;
    // The body is compared after unpacking, so the test holds for any compression level.
    EXPECT_EQ(c.Gzipped ? Gunzip(answer->Body) : answer->Body, expected) << c.Path;
  }
}

TEST_F(WebServerTest, ValidatorsAnswer304) {
  Site.OnRequest = [&](const TWebRequest& request, std::shared_ptr<TWebReply> reply) {
    TWebResponse response;
    response.ContentType = "application/json";
    response.Body = "{\"n\":1}";
    if (request.Path == "/book") response.Headers.emplace_back("ETag", "\"book-7\"");
    if (request.Path == "/made") response.Status = 201;
    reply->Respond(std::move(response));
  };
  Start();
  TWebClient client(Loop, Port());
  auto first = client.Request("GET", "/calls");
  ASSERT_TRUE(first);
  ASSERT_NE(first->Header("etag"), nullptr);
  // The server's own validator is taken from a first answer rather than written here, so the test
  // does not depend on how it is computed.
  const std::string tag = *first->Header("etag");

  struct TCase {
    const char* Method;
    const char* Path;
    std::string IfNoneMatch;
    int Status;
  };
  // A match gives 304 for GET and HEAD only, so the same tag on a POST still gets 200. On "/book"
  // the site's tag replaces the server's, so the tag from "/calls" does not match there. "*"
  // matches whatever exists, yet a 201 answer must stay 201.
  const TCase cases[] = {
      {"GET", "/calls", tag, 304},         {"HEAD", "/calls", tag, 304},
      {"GET", "/calls", "\"other\"", 200}, {"GET", "/book", "\"book-7\"", 304},
      {"GET", "/book", tag, 200},          {"POST", "/calls", tag, 200},
      {"GET", "/made", "*", 201},
  };
  for (const auto& c : cases) {
    auto answer = client.Request(c.Method, c.Path, "If-None-Match: " + c.IfNoneMatch + "\r\n");
    ASSERT_TRUE(answer) << c.Method << " " << c.Path;
    EXPECT_EQ(answer->Status, c.Status) << c.Method << " " << c.Path << " " << c.IfNoneMatch;
    if (c.Status == 304) {
      EXPECT_TRUE(answer->Body.empty());
      // A 304 has no body but still needs its validator and the security headers.
      ASSERT_NE(answer->Header("etag"), nullptr);
      EXPECT_EQ(answer->Header("content-security-policy") != nullptr, true);
    }
  }
  // The site's own validator stands as it gave it.
  auto book = client.Request("GET", "/book");
  ASSERT_TRUE(book);
  EXPECT_EQ(*book->Header("etag"), "\"book-7\"");
}

TEST_F(WebServerTest, HeadHasTheHeadersAndNoBody) {
  Start();
  TWebClient client(Loop, Port());
  auto head = client.Request("HEAD", "/x");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Status, 200);
  // The length is that of the body left out: "hello /x" is 8 bytes, so the header says 8 though
  // none are sent.
  EXPECT_EQ(*head->Header("content-length"), std::to_string(std::string("hello /x").size()));
  EXPECT_NE(head->Header("etag"), nullptr);
  // Nothing of a body follows: the next answer on the connection reads whole.
  auto next = client.Request("GET", "/y");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Body, "hello /y");
  EXPECT_EQ(Site.Requests[0].Method, "HEAD");
}

TEST_F(WebServerTest, ABodyOverTheBoundIs413BeforeTheSiteSeesIt) {
  TWebServerConfig config;
  config.MaxBody = 1000;
  Start(config);
  {
    TWebClient client(Loop, Port());
    // The bound is inclusive: 1000 bytes pass whole and 1001, below, are refused.
    auto small = client.Request("POST", "/save", "", std::string(1000, 'a'));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Status, 200);
    ASSERT_EQ(Site.Requests.size(), 1u);
    EXPECT_EQ(Site.Requests[0].Body.size(), 1000u);
  }
  {
    TWebClient client(Loop, Port());
    auto big = client.Request("POST", "/save", "", std::string(1001, 'a'));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Status, 413);
    EXPECT_NE(big->Header("content-security-policy"), nullptr);
  }
  {
    // No length announced: counted as it comes.
    TWebClient client(Loop, Port());
    const std::string chunk(600, 'b');
    // Chunk sizes are hexadecimal: 258 is 600 bytes. Each chunk alone is under the bound of 1000,
    // but the two add up to 1200, so only a running total can catch it.
    ASSERT_TRUE(
        client.Send("PUT /api/book/1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "258\r\n" +
                    chunk + "\r\n258\r\n" + chunk + "\r\n0\r\n\r\n"));
    auto big = client.Read();
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Status, 413);
  }
  // Still the one small request, so neither refused body reached the site.
  EXPECT_EQ(Site.Requests.size(), 1u);
}

TEST_F(WebServerTest, HeadersOverTheConnectionMemoryAreRefused) {
  Start();
  TWebClient client(Loop, Port());
  // 40 KiB is well over the default 16 KiB of memory for a connection; the 6 KiB cookie further
  // down fits.
  auto answer = client.Request("GET", "/", "X-Big: " + std::string(40 * 1024, 'h') + "\r\n");
  // The library answers 431 or just closes; the site never sees it.
  if (answer) EXPECT_GE(answer->Status, 400);
  EXPECT_TRUE(Site.Requests.empty());
  TWebClient next(Loop, Port());
  auto fits = next.Request("GET", "/", "Cookie: " + std::string(6 * 1024, 'c') + "\r\n");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->Status, 200);
}

TEST_F(WebServerTest, ARequestThatStallsIsClosed) {
  TWebServerConfig config;
  config.RequestTimeout = 1s;
  Start(config);
  TWebClient client(Loop, Port());
  // The text stops inside a header name, so the request is never complete and only the time-out
  // can end it.
  ASSERT_TRUE(client.Send("GET /half HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.ClosedByServer(5s));
  // The lower bound shows that the time-out closed the connection, not an early refusal. It is a
  // little under the second because the clock here starts after the send.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_TRUE(Site.Requests.empty());
  // Closed, the server sleeps again: no timer is left.
  for (int i = 0; i < 20 && Server->ConnectionCount() > 0; ++i) Loop.RunOnce(10);
  EXPECT_EQ(Server->ConnectionCount(), 0u);
  EXPECT_FALSE(Loop.HasTimers());
}

TEST_F(WebServerTest, ClientsBeyondTheLimitAreRefused) {
  TWebServerConfig config;
  config.MaxClients = 2;
  Start(config);
  TWebClient first(Loop, Port()), second(Loop, Port());
  ASSERT_TRUE(first.Request("GET", "/1"));
  ASSERT_TRUE(second.Request("GET", "/2"));
  TWebClient third(Loop, Port());
  // The kernel finishes the TCP handshake before the server decides, so the client counts as
  // connected even though it is about to be closed.
  ASSERT_TRUE(third.Connected());
  third.Send("GET /3 HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(third.ClosedByServer(3s));
  // Not one byte came back: the surplus connection is closed without an HTTP answer.
  EXPECT_TRUE(third.Buffer.empty());
  EXPECT_EQ(Site.Requests.size(), 2u);
  // A place that frees is taken again.
  first.Close();
  // The server learns of the close only when the loop runs, so the fourth client must wait until
  // the count has dropped to one.
  for (int i = 0; i < 50 && Server->ConnectionCount() > 1; ++i) Loop.RunOnce(10);
  TWebClient fourth(Loop, Port());
  auto answer = fourth.Request("GET", "/4");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Body, "hello /4");
}

TEST_F(WebServerTest, AReplyGivenLaterAndAReplyDropped) {
  std::shared_ptr<TWebReply> kept;
  Site.OnRequest = [&](const TWebRequest& request, std::shared_ptr<TWebReply> reply) {
    if (request.Path == "/later") {
      // Holding the reply keeps the request open for the 50 ms. Without this copy the last
      // reference would go when the handler returns, and the client would get 500 instead of 202.
      kept = reply;
      Loop.After(50ms, [&] {
        TWebResponse response;
        response.Status = 202;
        response.Body = "later";
        kept->Respond(std::move(response));
        kept.reset();
      });
    }
    // "/dropped": the reply goes out of scope unanswered.
  };
  Start();
  TWebClient client(Loop, Port());
  auto later = client.Request("GET", "/later");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Status, 202);
  EXPECT_EQ(later->Body, "later");
  auto dropped = client.Request("GET", "/dropped");
  ASSERT_TRUE(dropped);
  // The client gets an answer rather than a hang, and it carries the same security headers as the
  // others.
  EXPECT_EQ(dropped->Status, 500);
  EXPECT_NE(dropped->Header("content-security-policy"), nullptr);
}

TEST_F(WebServerTest, StartSaysWhyItCannotListen) {
  Start();
  TWebServerConfig taken;
  // The first server still holds this port, so the second one's Start must fail and name both
  // address and reason.
  taken.Port = Port();
  TWebServer second(Loop, taken, Site, [](std::string_view) {});
  auto started = second.Start();
  ASSERT_FALSE(started.Ok());
  EXPECT_NE(started.Error().Message.find("127.0.0.1:" + std::to_string(Port())), std::string::npos);
  EXPECT_NE(started.Error().Message.find("in use"), std::string::npos) << started.Error().Message;

  TWebServerConfig bad;
  // Only numeric addresses are accepted, so a host name is refused.
  bad.Host = "kalmir.home";
  TWebServer third(Loop, bad, Site, [](std::string_view) {});
  EXPECT_FALSE(third.Start().Ok());
}

TEST_F(WebServerTest, AServerWithoutConnectionsHasNoTimer) {
  Start();
  EXPECT_FALSE(Loop.HasTimers());
  EXPECT_FALSE(Loop.RunOnce(200));  // nothing wakes it
  {
    TWebClient client(Loop, Port());
    ASSERT_TRUE(client.Request("GET", "/"));
    EXPECT_TRUE(Loop.HasTimers());  // the idle connection's time-out
  }
  // The client's destructor has run, but its connection is counted until the loop delivers the
  // hang-up.
  for (int i = 0; i < 50 && Server->ConnectionCount() > 0; ++i) Loop.RunOnce(10);
  EXPECT_EQ(Server->ConnectionCount(), 0u);
  EXPECT_FALSE(Loop.HasTimers());
}

// Events from the site, and a connection asleep in between.
class EventStreamTest : public WebServerTest {
 protected:
  // Runs before the test body, so the handler is in place before Start; a test may still replace
  // it.
  void SetUp() override {
    Site.OnRequest = [&](const TWebRequest&, std::shared_ptr<TWebReply> reply) {
      Streams.push_back(reply->StartEventStream({{"X-Stream", "1"}}));
    };
  }
  // Holds the streams as a site would. Entries stay after a stream closes, so tests can look at
  // Open() and call Send on a dead one.
  std::vector<std::shared_ptr<TEventStream>> Streams;
};

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(EventStreamTest, EventsArriveAndTheConnectionSleepsInBetween) {
  Start();
  TWebClient client(Loop, Port());
  // The client offers gzip on purpose: the stream must come unpacked all the same, as the check
  // for Content-Encoding shows.
  ASSERT_TRUE(client.Send("GET /events HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n\r\n"));
  ASSERT_TRUE(client.ReadUntil([](const std::string& b) { return Holds(b, "\r\n\r\n"); }));
  EXPECT_TRUE(Holds(client.Buffer, "HTTP/1.1 200"));
  EXPECT_TRUE(Holds(client.Buffer, "Content-Type: text/event-stream"));
  EXPECT_TRUE(Holds(client.Buffer, "X-Stream: 1"));
  EXPECT_TRUE(Holds(client.Buffer, "Content-Security-Policy:"));
  EXPECT_FALSE(Holds(client.Buffer, "Content-Encoding"));
  ASSERT_EQ(Streams.size(), 1u);
  for (int round = 1; round <= 3; ++round) {
    // Asleep: no timer, and nothing wakes the loop.
    EXPECT_FALSE(Loop.HasTimers());
    int wakeUps = 0;
    // RunOnce gives true when it handled something, so three waits of 100 ms that count zero mean
    // the suspended connection does not stir the loop.
    for (int i = 0; i < 3; ++i) wakeUps += Loop.RunOnce(100) ? 1 : 0;
    EXPECT_EQ(wakeUps, 0) << "round " << round;
    const std::string event = "id: " + std::to_string(round) + "\nevent: call\ndata: {}\n\n";
    // Each round sends after a sleep, so the stream must be woken again and again, not just once.
    Streams[0]->Send(event);
    ASSERT_TRUE(client.ReadUntil([&](const std::string& b) { return Holds(b, event); }))
        << "round " << round;
  }
  EXPECT_TRUE(Streams[0]->Open());
  EXPECT_EQ(Server->StreamCount(), 1u);
  Streams[0]->Close();
  EXPECT_FALSE(Streams[0]->Open());
  // The zero-length chunk ends a chunked body, so the client sees an orderly end of the stream and
  // not a broken connection.
  EXPECT_TRUE(client.ReadUntil([](const std::string& b) { return Holds(b, "\r\n0\r\n\r\n"); }));
}

TEST_F(EventStreamTest, APeerGoneIsNoticed) {
  Start();
  {
    TWebClient client(Loop, Port());
    ASSERT_TRUE(client.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(client.ReadUntil([](const std::string& b) { return Holds(b, "\r\n\r\n"); }));
  }
  ASSERT_EQ(Streams.size(), 1u);
  // Nothing is sent on the stream here, so the hang-up has to be noticed while the connection is
  // suspended, not through a failed write.
  for (int i = 0; i < 100 && Streams[0]->Open(); ++i) Loop.RunOnce(10);
  EXPECT_FALSE(Streams[0]->Open());
  for (int i = 0; i < 100 && Server->ConnectionCount() > 0; ++i) Loop.RunOnce(10);
  EXPECT_EQ(Server->ConnectionCount(), 0u);
  EXPECT_EQ(Server->StreamCount(), 0u);
  Streams[0]->Send("data: x\n\n");  // does nothing
  EXPECT_FALSE(Loop.HasTimers());
}

// The server's end of the client's connection, found among the process's descriptors.
int ServerSideOf(int clientFd) {
  sockaddr_in mine{}, theirs{};
  socklen_t length = sizeof mine;
  getsockname(clientFd, reinterpret_cast<sockaddr*>(&mine), &length);
  for (int fd = 3; fd < 4096; ++fd) {
    // The client's own descriptor is passed over; the one sought is the other end.
    if (fd == clientFd) continue;
    sockaddr_in peer{};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    length = sizeof theirs;
    // Both ends are in this process: the server's socket is the one whose peer port equals the
    // client's local port. The descriptor returned still belongs to the server, so callers may
    // query it but must not close it.
    if (peer.sin_family == AF_INET && peer.sin_port == mine.sin_port &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&theirs), &length) == 0) {
      return fd;
    }
  }
  return -1;
}

TEST_F(EventStreamTest, TcpKeepAliveFindsAPeerGoneSilently) {
  TWebServerConfig config;
  config.KeepAliveIdle = 45s;
  config.KeepAliveInterval = 5s;
  config.KeepAliveProbes = 3;
  Start(config);
  TWebClient client(Loop, Port());
  ASSERT_TRUE(client.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(client.ReadUntil([](const std::string& b) { return Holds(b, "\r\n\r\n"); }));
  const int fd = ServerSideOf(client.Fd());
  ASSERT_GE(fd, 0);
  struct TOption {
    int Level, Name, Value;
  };
  // The last entry is in milliseconds and matches the time the probes take to give up: 45 s idle
  // plus 3 probes 5 s apart is 60 s, or 60000.
  const TOption options[] = {
      {SOL_SOCKET, SO_KEEPALIVE, 1},          {IPPROTO_TCP, TCP_KEEPIDLE, 45},
      {IPPROTO_TCP, TCP_KEEPINTVL, 5},        {IPPROTO_TCP, TCP_KEEPCNT, 3},
      {IPPROTO_TCP, TCP_USER_TIMEOUT, 60000},
  };
  for (const auto& option : options) {
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(getsockopt(fd, option.Level, option.Name, &value, &length), 0);
    EXPECT_EQ(value, option.Value) << option.Name;
  }
  // The stream sleeps meanwhile, with no timer: the kernel keeps watch.
  EXPECT_FALSE(Loop.HasTimers());
  EXPECT_FALSE(Loop.RunOnce(100));
}

TEST_F(EventStreamTest, AClientThatDoesNotReadIsClosed) {
  TWebServerConfig config;
  config.MaxEventQueue = 64 * 1024;
  Start(config);
  TWebClient client(Loop, Port(), 4096);
  ASSERT_TRUE(client.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(client.ReadUntil([](const std::string& b) { return Holds(b, "\r\n\r\n"); }));
  ASSERT_EQ(Streams.size(), 1u);
  // Each event is 1008 bytes, so 65 of them (65520 bytes) fit the 65536-byte queue and a 66th
  // would pass it. Socket buffers take some as well, so the exact number sent is not checked.
  const std::string event = "data: " + std::string(1000, 'x') + "\n\n";
  int sent = 0;
  // The cap keeps the test from running for ever should the server never close the stream.
  while (Streams[0]->Open() && sent < 100000) {
    Streams[0]->Send(event);
    ++sent;
    // A turn without waiting lets the server write out what the socket will take, so the queue
    // fills because the client does not read and not because the server had no chance to send.
    Loop.RunOnce(0);
  }
  EXPECT_FALSE(Streams[0]->Open());
  EXPECT_LT(sent, 100000);
  EXPECT_TRUE(client.ClosedByServer(5s));
  bool logged = false;
  for (const auto& line : Log) logged = logged || Holds(line, "does not read");
  EXPECT_TRUE(logged);
}

TEST_F(EventStreamTest, ServerGoneFirst) {
  std::shared_ptr<TWebReply> pending;
  // Replaces the fixture's handler to leave two things open at once: a stream and a request not
  // yet answered.
  Site.OnRequest = [&](const TWebRequest& request, std::shared_ptr<TWebReply> reply) {
    if (request.Path == "/events") {
      Streams.push_back(reply->StartEventStream());
    } else {
      pending = std::move(reply);  // answered after the server is gone
    }
  };
  Start();
  TWebClient client(Loop, Port()), waiting(Loop, Port());
  ASSERT_TRUE(client.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(client.ReadUntil([](const std::string& b) { return Holds(b, "\r\n\r\n"); }));
  ASSERT_TRUE(waiting.Send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  for (int i = 0; i < 100 && !pending; ++i) Loop.RunOnce(10);
  ASSERT_EQ(Streams.size(), 1u);
  ASSERT_TRUE(pending);
  // Destroys the server while the site still holds both. From here each call on them must do
  // nothing, and must not reach the server's freed memory.
  Server.reset();
  EXPECT_FALSE(Streams[0]->Open());
  Streams[0]->Send("data: x\n\n");
  Streams[0]->Close();
  pending->Respond({});
  pending.reset();
  EXPECT_TRUE(client.ClosedByServer(2s));
  EXPECT_TRUE(waiting.ClosedByServer(2s));
  // The late Respond sent nothing: the waiting client saw its connection close and no answer.
  EXPECT_TRUE(waiting.Buffer.empty());
}

}  // namespace
}  // namespace kalmir
