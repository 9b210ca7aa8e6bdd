/*
 * Calls the gate directly with hand-made requests, without sockets, and checks both what it
 * answers and what it lets through to the site. A test builds a gate with Make, passes requests
 * with Send, then reads the recorded reply and the paths and access the site recorded. Make has to
 * come before Send or LogIn, as there is no gate until then. Two clocks are at work: sessions
 * follow the fixture's Now, which moves only by hand, while held answers wait on real timers and
 * arrive only when the test runs the loop.
 */
#include "web/site/web_gate.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web/site/login_page.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Used both as the origin a request arrived at and as the Origin header of the page's own forms.
// The port is part of it: the same host on 8081 counts as foreign.
constexpr const char* kOwnOrigin = "http://127.0.0.1:8080";

// What the gate or the site answered, once.
class TRecordedReply final : public TWebReply {
 public:
  // Counting matters as much as the content: 0 shows an answer still held back, and more than 1
  // would show a request answered twice.
  void Respond(TWebResponse response) override {
    ++Answers;
    Response = std::move(response);
  }
  // A stream counts as an answer, with its headers kept for the test. The null return means that a
  // site used with this reply must not write to the stream.
  std::shared_ptr<TEventStream> StartEventStream(TWebHeaders headers) override {
    ++Answers;
    Response = TWebResponse{200, "text/event-stream", "", std::move(headers)};
    return nullptr;
  }
  // Compares names exactly, case included, which lets a test tell the gate's "Cache-Control" from
  // the site's "cache-control". It needs an answered reply, and the pointer is good only while
  // that reply lives.
  const std::string* Header(std::string_view name) const {
    for (const auto& [key, value] : Response->Headers) {
      if (key == name) return &value;
    }
    return nullptr;
  }
  int Answers = 0;
  std::optional<TWebResponse> Response;
};

// Its lists only grow, and the fixture keeps the same site when Make replaces the gate. Tests that
// send many requests therefore compare the size before and after instead of expecting a total.
class TRecordingSite final : public TGatedSite {
 public:
  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
              const TWebAccess& access) override {
    Paths.push_back(request.Path);
    Access.push_back(access);
    if (Stream) {
      reply->StartEventStream({{"X-Kind", "calls"}});
    } else {
      TWebResponse response{200, "text/plain", "site", {}};
      // Only /api/ answers bring a caching header of their own, so both cases can be tested: the
      // gate adding one and the gate leaving the site's alone.
      if (request.Path.starts_with("/api/"))
        response.Headers.emplace_back("cache-control", "no-cache");
      reply->Respond(std::move(response));
    }
  }
  bool Stream = false;
  std::vector<std::string> Paths;
  std::vector<TWebAccess> Access;
};

// The path goes in as given, with no query split off; a test that needs query fields sets Query
// itself. Header names are given in lower case.
TWebRequest Request(std::string method, std::string path, TWebHeaders headers = {}) {
  TWebRequest request;
  request.Method = std::move(method);
  request.Path = path;
  request.RawPath = path;
  request.Headers = std::move(headers);
  request.PeerAddress = "127.0.0.1";
  request.Origin = kOwnOrigin;
  return request;
}

// The values are put into the form body as they stand, so the caller does the percent-encoding: a
// next of "%2Fbook%3Fq%3D1" is read as /book?q=1. The origin header is the page's own, so the
// request gets past the origin check to the password.
TWebRequest LoginPost(std::string_view user, std::string_view password,
                      std::string_view next = "/") {
  TWebRequest request = Request("POST", "/login", {{"origin", kOwnOrigin}});
  request.Body = "user=" + std::string(user) + "&password=" + std::string(password) +
                 "&next=" + std::string(next);
  return request;
}

std::string Basic(std::string_view base64) { return "Basic " + std::string(base64); }

// The cookie's value from a Set-Cookie header.
std::string CookieOf(const std::string& setCookie) {
  // For "kalmir_session=ab; Path=/" the '=' is at 14, so the value starts at 15; the ';' is at 17,
  // which leaves a length of 2. An emptied cookie gives an empty string.
  const auto start = setCookie.find('=') + 1;
  return setCookie.substr(start, setCookie.find(';') - start);
}

// Gate is declared last and so destroyed first, while the loop, site and log lines it was given
// still exist.
class WebGateTest : public ::testing::Test {
 protected:
  // yescrypt at its lowest cost keeps the tests quick.
  static std::string Hash(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    EXPECT_NE(crypt_gensalt_rn("$y$", 1, nullptr, 0, setting, sizeof setting), nullptr);
    crypt_data data{};
    // The return makes a string of its own from the pointer into data, which ends with this
    // function.
    return crypt_rn(password.c_str(), setting, &data, sizeof data);
  }

  // An empty user leaves the password hash unset too, which gives the gate without a login.
  // Calling Make again destroys the former gate with its sessions, but Site, LogLines and Now
  // carry over. User, PasswordHash and Now are set here; other options pass through as the test
  // gave them.
  void Make(std::string user, TWebGateOptions options = {}) {
    options.User = std::move(user);
    if (!options.User.empty()) options.PasswordHash = Hash("s3cret");
    // Reads the fixture's Now at each call, so a test that moves Now moves the time of the gate
    // already built.
    options.Now = [this] { return Now; };
    Gate.emplace(Loop, std::move(options), Site,
                 [this](std::string_view line) { LogLines.emplace_back(line); });
  }

  // May return a reply without a response: a wrong password is answered later from a timer. Check
  // Answers, or run the loop, before reading Response in such a case.
  std::shared_ptr<TRecordedReply> Send(const TWebRequest& request) {
    auto reply = std::make_shared<TRecordedReply>();
    Gate->Handle(request, reply);
    return reply;
  }

  // Logs in by the form; the cookie's value.
  std::string LogIn(bool tls = false) {
    TWebRequest request = LoginPost("alice", "s3cret");
    request.Tls = tls;
    auto reply = Send(request);
    EXPECT_EQ(reply->Response->Status, 303);
    const std::string* cookie = reply->Header("Set-Cookie");
    // An empty value instead of a null dereference lets the test go on to report its own failures.
    return cookie ? CookieOf(*cookie) : "";
  }

  platform::TEventLoop Loop;
  TRecordingSite Site;
  std::vector<std::string> LogLines;
  // Starts at the real time, then stands still until a test adds to it; time spent in the loop
  // does not move it.
  TClock::time_point Now = TClock::now();
  std::optional<TWebGate> Gate;
};

TEST_F(WebGateTest, WritesFromAnotherOriginAreRefusedLoggedInOrNot) {
  struct TCase {
    const char* Method;
    const char* Path;
    TWebHeaders Headers;
    int Status;
  };
  // Status is the result for a logged-in user. The refused rows cover a foreign origin, the "null"
  // origin, a foreign referer, neither header at all, and the own host on another port. The
  // referer alone is enough to pass when it lies under the page's own origin.
  const TCase cases[] = {
      {"POST", "/api/fetch", {{"origin", "http://evil.example"}}, 403},
      {"PUT", "/api/book/1234567", {{"origin", "null"}}, 403},
      {"DELETE", "/api/book/1234567", {{"referer", "http://evil.example/x"}}, 403},
      {"PATCH", "/api/book/1234567", {}, 403},
      {"POST", "/book/save", {{"origin", "http://127.0.0.1:8081"}}, 403},
      {"POST", "/login", {{"origin", "http://evil.example"}}, 403},
      {"OPTIONS", "/api/book", {{"origin", "http://evil.example"}}, 403},
      {"POST", "/api/fetch", {{"origin", kOwnOrigin}}, 200},
      {"POST", "/book/save", {{"referer", "http://127.0.0.1:8080/book/new"}}, 200},
      // Reads may come from anywhere (a link); they change nothing.
      {"GET", "/api/calls", {{"origin", "http://evil.example"}}, 200},
  };
  // Each round has a new gate, so the cookie has to come from a login made after Make.
  for (const bool withUser : {false, true}) {
    Make(withUser ? "alice" : "");
    const std::string cookie = withUser ? LogIn() : "";
    for (const auto& c : cases) {
      TWebHeaders headers = c.Headers;
      if (withUser) headers.emplace_back("cookie", "kalmir_session=" + cookie);
      const std::size_t before = Site.Paths.size();
      auto reply = Send(Request(c.Method, c.Path, headers));
      // Without a user, writes of the page's own origin are refused as read-only instead.
      const int expected =
          !withUser && c.Status == 200 && std::string(c.Method) != "GET" ? 403 : c.Status;
      EXPECT_EQ(reply->Response->Status, expected) << c.Method << " " << c.Path << withUser;
      // A status alone would not show that a refused write had no effect; the site's count shows
      // that it never got there.
      EXPECT_EQ(Site.Paths.size() - before, expected == 200 ? 1u : 0u) << c.Path;
      // Tests c.Status rather than expected, to pick the rows refused for their origin. An
      // own-origin POST to /api/fetch without a user is also 403, but its row says 200 and its
      // body is the read-only text, so it is skipped.
      if (c.Status == 403 && std::string(c.Path).starts_with("/api/")) {
        EXPECT_EQ(reply->Response->ContentType, "application/json");
        EXPECT_EQ(reply->Response->Body, ErrorJson(kForeignOriginText));
      }
    }
  }
}

TEST_F(WebGateTest, WithoutAUserThePageIsReadOnly) {
  Make("");
  struct TCase {
    const char* Method;
    const char* Path;
    int Status;
    const char* BodyHas;
    bool ReachesSite;
  };
  // Reads reach the site and writes stop at the gate. The login page is answered by the gate
  // itself in both methods, so it never reaches the site either.
  const TCase cases[] = {
      {"GET", "/", 200, "site", true},
      {"GET", "/api/calls", 200, "site", true},
      {"HEAD", "/book", 200, "site", true},
      {"GET", "/events", 200, "site", true},
      {"POST", "/api/fetch", 403, "http_user", false},
      {"PUT", "/api/book/1234567", 403, "http_user", false},
      {"POST", "/book/save", 403, "только для чтения", false},
      {"POST", "/fetch", 403, "только для чтения", false},
      {"GET", "/login", 200, "Вход не настроен", false},
      {"POST", "/login", 403, "Вход не настроен", false},
  };
  for (const auto& c : cases) {
    const std::size_t before = Site.Paths.size();
    // The own origin is sent with each request, so a 403 here comes from the missing user and not
    // from the origin check.
    auto reply = Send(Request(c.Method, c.Path, {{"origin", kOwnOrigin}}));
    EXPECT_EQ(reply->Response->Status, c.Status) << c.Method << " " << c.Path;
    EXPECT_NE(reply->Response->Body.find(c.BodyHas), std::string::npos) << reply->Response->Body;
    EXPECT_EQ(Site.Paths.size() - before, c.ReachesSite ? 1u : 0u) << c.Path;
  }
  // The last request to reach the site was the GET of /events; the refused ones after it left no
  // entry.
  EXPECT_FALSE(Site.Access.back().Write);
  EXPECT_EQ(Site.Access.back().User, "");
  EXPECT_EQ(Send(Request("POST", "/api/fetch", {{"origin", kOwnOrigin}}))->Response->Body,
            ErrorJson(kReadOnlyText));

  // Reached by a name that is not this machine's own, nothing is served.
  TWebRequest byName = Request("GET", "/");
  // A plain read with no Origin header, so neither the write rule nor the header can be the cause
  // of the refusal: only the name it was reached by is foreign.
  byName.Origin = "http://rebound.example:8080";
  auto reply = Send(byName);
  EXPECT_EQ(reply->Response->Status, 403);
  EXPECT_NE(reply->Response->Body.find("localhost"), std::string::npos);
}

TEST_F(WebGateTest, WithAUserEveryRequestButTheLoginPageNeedsALogin) {
  Make("alice");
  struct TCase {
    const char* Path;
    int Status;
    const char* Location;
  };
  // Pages are sent to the login with the way back in next, where slashes stay and other marks are
  // encoded: /book?q=1 becomes /book%3Fq%3D1. Paths under /api/ and /events get a 401 instead of a
  // redirect. Of /static/ only the files pass: the bare directory and a path with ".." are treated
  // as pages.
  const TCase cases[] = {
      {"/", 303, "/login?next=/"},
      {"/number/4951234", 303, "/login?next=/number/4951234"},
      {"/book?q=1", 303, "/login?next=/book%3Fq%3D1"},
      {"/api/calls", 401, nullptr},
      {"/api/book/4951234", 401, nullptr},
      {"/events", 401, nullptr},
      {"/static/kalmir.css", 200, nullptr},
      {"/static/kalmir.js", 200, nullptr},
      {"/static/../api/calls", 303, "/login?next=/static/../api/calls"},
      {"/static/", 303, "/login?next=/static/"},
      {"/login", 200, nullptr},
  };
  for (const auto& c : cases) {
    auto reply = Send(Request("GET", c.Path));
    EXPECT_EQ(reply->Response->Status, c.Status) << c.Path;
    const std::string* location = reply->Header("Location");
    // "-" marks an absent header on both sides, so a missing Location compares equal only to a row
    // that expects none.
    EXPECT_EQ(location ? *location : "-", c.Location ? c.Location : "-") << c.Path;
    const std::string* challenge = reply->Header("WWW-Authenticate");
    EXPECT_EQ(challenge != nullptr, c.Status == 401) << c.Path;
    if (challenge) {
      EXPECT_EQ(*challenge, "Basic realm=\"KALMIR\", charset=\"UTF-8\"");
      EXPECT_EQ(reply->Response->Body, ErrorJson(kLoginNeededText));
    }
  }
  // The whole list is compared: nothing but the two static files got to the site, not even the
  // path that climbs out of /static/.
  EXPECT_EQ(Site.Paths, (std::vector<std::string>{"/static/kalmir.css", "/static/kalmir.js"}));
  EXPECT_FALSE(Site.Access.back().Write);

  // The login page: the form with its fields, and where to go afterwards, escaped.
  TWebRequest page = Request("GET", "/login");
  // The value is already decoded, as in a parsed query. Its quote and bracket would close the
  // attribute and open a script element if the page wrote them unescaped.
  page.Query = {{"next", "/book?q=\"><script>"}};
  const std::string body = Send(page)->Response->Body;
  EXPECT_NE(body.find("name=\"user\""), std::string::npos);
  EXPECT_NE(body.find("name=\"password\" type=\"password\""), std::string::npos);
  EXPECT_NE(body.find("href=\"/static/kalmir.css\""), std::string::npos);
  EXPECT_EQ(body.find("<script"), std::string::npos);
  EXPECT_EQ(body.find("style="), std::string::npos);
}

// Runs over plain HTTP and then TLS, because Secure is to appear only with TLS, both when the
// cookie is set and when it is cleared.
TEST_F(WebGateTest, TheSessionCookieCarriesTheLoginWithItsFlags) {
  for (const bool tls : {false, true}) {
    Make("alice");
    TWebRequest request = LoginPost("alice", "s3cret", "%2Fbook%3Fq%3D1");
    request.Tls = tls;
    auto reply = Send(request);
    ASSERT_EQ(reply->Response->Status, 303);
    EXPECT_EQ(*reply->Header("Location"), "/book?q=1");
    const std::string setCookie = *reply->Header("Set-Cookie");
    const std::string cookie = CookieOf(setCookie);
    EXPECT_EQ(cookie.size(), 64u);
    // Compared as a whole, so an added, lost or reordered attribute fails. The lifetime is the
    // default one: 30 days of 86400 s make 2592000.
    EXPECT_EQ(setCookie, "kalmir_session=" + cookie +
                             "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict" +
                             (tls ? "; Secure" : ""));

    auto page = Send(Request("GET", "/book", {{"cookie", "kalmir_session=" + cookie}}));
    EXPECT_EQ(page->Response->Body, "site");
    // A page behind the login stays out of shared caches.
    ASSERT_NE(page->Header("Cache-Control"), nullptr);
    // The site sent no caching header for /book, so this one is the gate's.
    EXPECT_EQ(*page->Header("Cache-Control"), "private");
    EXPECT_TRUE(Site.Access.back().Write);
    EXPECT_TRUE(Site.Access.back().Session);
    EXPECT_EQ(Site.Access.back().User, "alice");
    // Once logged in, the login page sends the browser on.
    EXPECT_EQ(
        Send(Request("GET", "/login", {{"cookie", "kalmir_session=" + cookie}}))->Response->Status,
        303);

    // Logging out is a POST like other writes, so it carries the own origin beside the cookie.
    TWebRequest logout = Request("POST", "/logout",
                                 {{"origin", kOwnOrigin}, {"cookie", "kalmir_session=" + cookie}});
    logout.Tls = tls;
    auto out = Send(logout);
    EXPECT_EQ(*out->Header("Location"), "/login");
    // An empty value with Max-Age=0 makes the browser drop its cookie; the path has to match the
    // one it was set with.
    EXPECT_EQ(*out->Header("Set-Cookie"),
              std::string("kalmir_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict") +
                  (tls ? "; Secure" : ""));
    // The old cookie is sent again on purpose: logging out has to end the session in the gate, not
    // just clear the browser's copy.
    EXPECT_EQ(Send(Request("GET", "/api/calls", {{"cookie", "kalmir_session=" + cookie}}))
                  ->Response->Status,
              401);
  }
  // A made-up cookie is no login.
  EXPECT_EQ(
      Send(Request("GET", "/api/calls", {{"cookie", "kalmir_session=" + std::string(64, 'a')}}))
          ->Response->Status,
      401);
}

TEST_F(WebGateTest, ASlidingSessionGivesItsCookieAgainOnceADay) {
  TWebGateOptions options;
  // The times are traced from the login at minute 0: the cookie is renewed at 11 and 22, and the
  // session is still alive at 51 only because it was used in between.
  options.SessionLifetime = 30min;
  options.CookieRenewal = 10min;
  Make("alice", options);
  const std::string cookie = LogIn();
  const TWebHeaders withCookie = {{"cookie", "kalmir_session=" + cookie}};
  // Nine minutes is under the renewal time of ten, so the session is used but no cookie is sent.
  Now += 9min;
  EXPECT_EQ(Send(Request("GET", "/", withCookie))->Header("Set-Cookie"), nullptr);
  Now += 2min;
  auto renewed = Send(Request("GET", "/", withCookie));
  ASSERT_NE(renewed->Header("Set-Cookie"), nullptr);
  // Renewal repeats the same value with a fresh Max-Age, so other requests still carrying the
  // cookie stay logged in. 30 minutes make 1800 s.
  EXPECT_EQ(CookieOf(*renewed->Header("Set-Cookie")), cookie);
  EXPECT_NE(renewed->Header("Set-Cookie")->find("Max-Age=1800"), std::string::npos);
  // An event stream gets it among its own headers.
  Now += 11min;
  // Minute 22, eleven after the last renewal, so a cookie is due again, this time on a stream.
  Site.Stream = true;
  auto stream = Send(Request("GET", "/events", withCookie));
  Site.Stream = false;
  ASSERT_EQ(stream->Response->ContentType, "text/event-stream");
  // The site's own header stays first; the cookie is added after it.
  EXPECT_EQ(stream->Response->Headers.front().first, "X-Kind");
  ASSERT_NE(stream->Header("Set-Cookie"), nullptr);
  EXPECT_EQ(CookieOf(*stream->Header("Set-Cookie")), cookie);
  // Each use moves the end of the session on; left alone for its lifetime, it ends.
  Now += 29min;
  EXPECT_EQ(Send(Request("GET", "/api/calls", withCookie))->Response->Status, 200);
  // Exactly the lifetime since the last use already counts as ended.
  Now += 30min;
  EXPECT_EQ(Send(Request("GET", "/api/calls", withCookie))->Response->Status, 401);
}

TEST_F(WebGateTest, BasicCredentialsAreCheckedOnceThenKnown) {
  TWebGateOptions options;
  // Short, because the test really waits out the delay for each wrong pair.
  options.Throttle.FirstDelay = 20ms;
  Make("alice", options);
  // alice:s3cret, alice:wrong, bob:s3cret
  const std::string good = Basic("YWxpY2U6czNjcmV0");
  struct TCase {
    std::string Authorization;
    int Status;
  };
  // The good pair comes twice in a row to show that the second use costs no check.
  const TCase cases[] = {
      {good, 200},
      {good, 200},
      {Basic("YWxpY2U6d3Jvbmc="), 401},
      {Basic("Ym9iOnMzY3JldA=="), 401},
      {"Basic !!!", 401},
      {"Bearer abc", 401},
  };
  int failures = 0;
  for (const auto& c : cases) {
    TWebRequest request = Request("GET", "/api/calls", {{"authorization", c.Authorization}});
    request.PeerAddress = "192.0.2." + std::to_string(10 + failures);
    auto reply = Send(request);
    // The length tells a wrong pair from a malformed header: "Basic !!!" has 9 characters and
    // "Bearer abc" 10, while both wrong pairs have 22. Malformed headers are refused at once, with
    // no delay to wait for.
    const bool wrongPair = c.Status == 401 && c.Authorization.size() > 12;
    if (wrongPair) {
      ++failures;
      EXPECT_EQ(reply->Answers, 0) << c.Authorization;  // answered after the peer's delay
      while (reply->Answers == 0) Loop.RunOnce(5000);
    }
    ASSERT_EQ(reply->Answers, 1) << c.Authorization;
    EXPECT_EQ(reply->Response->Status, c.Status) << c.Authorization;
    if (c.Status == 401) {
      EXPECT_NE(reply->Header("WWW-Authenticate"), nullptr);
    } else {
      // What the site says of caching stands.
      EXPECT_EQ(reply->Header("Cache-Control"), nullptr);
      EXPECT_EQ(*reply->Header("cache-control"), "no-cache");
    }
  }
  // The good pair cost one check, each wrong one another; malformed headers none.
  EXPECT_EQ(Gate->PasswordChecks(), 3u);
  EXPECT_EQ(Site.Access.size(), 2u);
  EXPECT_TRUE(Site.Access[0].Write);
  // Basic credentials give the right to write but no session; that flag is for logins by cookie.
  EXPECT_FALSE(Site.Access[0].Session);
  EXPECT_EQ(Site.Access[0].User, "alice");
}

TEST_F(WebGateTest, AFailedLoginIsAnsweredAfterItsDelayWhileTheLoopServesOthers) {
  TWebGateOptions options;
  options.Throttle.FirstDelay = 300ms;
  Make("alice", options);
  const auto start = TClock::now();
  // The name holds a raw escape byte and a newline, the password an encoded newline, to see what
  // reaches the log and the page.
  TWebRequest wrong = LoginPost("ev\x1b[2Jil\nx", "guess%0Aone");
  wrong.PeerAddress = "192.0.2.1";
  auto failed = Send(wrong);
  // Send has returned with no answer given: the gate holds the reply and waits on a timer, not in
  // the call.
  EXPECT_EQ(failed->Answers, 0);
  EXPECT_EQ(Gate->DelayedAnswers(), 1u);

  // Meanwhile: a second try of the same peer is not even checked; other peers and other
  // timers go on.
  const std::size_t checks = Gate->PasswordChecks();
  auto again = Send(wrong);
  // Answered at once with 429, so a peer that is still waiting cannot pile up held answers or
  // password hashing.
  EXPECT_EQ(again->Response->Status, 429);
  EXPECT_NE(again->Header("Retry-After"), nullptr);
  EXPECT_EQ(Gate->PasswordChecks(), checks);
  bool timerRan = false;
  // Due well before the 300 ms are over; if the delay blocked the loop, this timer would find the
  // failed login already answered.
  Loop.After(50ms, [&] {
    timerRan = true;
    EXPECT_EQ(failed->Answers, 0);
    EXPECT_EQ(Send(Request("GET", "/static/kalmir.css"))->Response->Status, 200);
  });
  while (failed->Answers == 0) ASSERT_TRUE(Loop.RunOnce(5000));
  const auto waited = TClock::now() - start;
  EXPECT_TRUE(timerRan);
  EXPECT_GE(waited, 300ms);
  EXPECT_EQ(failed->Response->Status, 403);
  EXPECT_NE(failed->Response->Body.find(kWrongLoginText), std::string::npos);
  EXPECT_EQ(failed->Response->Body.find("\x1b"), std::string::npos);
  EXPECT_EQ(failed->Header("Set-Cookie"), nullptr);
  EXPECT_EQ(Gate->DelayedAnswers(), 0u);

  // One line for the failure: the peer and the name, no control byte, never the password.
  ASSERT_EQ(LogLines.size(), 1u);
  EXPECT_NE(LogLines[0].find("192.0.2.1"), std::string::npos) << LogLines[0];
  EXPECT_NE(LogLines[0].find("after 0.3 s"), std::string::npos) << LogLines[0];
  // Each control byte is replaced by one '?': the escape before "[2J" and the newline before the
  // x.
  EXPECT_NE(LogLines[0].find("\"ev?[2Jil?x\""), std::string::npos) << LogLines[0];
  EXPECT_EQ(LogLines[0].find("guess"), std::string::npos) << LogLines[0];

  // After the delay the peer may try again; the good password logs it in and clears it.
  Now += 1s;
  TWebRequest right = LoginPost("alice", "s3cret");
  right.PeerAddress = "192.0.2.1";
  EXPECT_EQ(Send(right)->Response->Status, 303);
  // The second line is for the successful login.
  EXPECT_EQ(LogLines.size(), 2u);
}

TEST_F(WebGateTest, SessionsAreBoundedTheOldestDropped) {
  TWebGateOptions options;
  options.MaxSessions = 3;
  Make("alice", options);
  std::vector<std::string> cookies;
  for (int i = 0; i < 5; ++i) {
    cookies.push_back(LogIn());
    // Gives each session a time of its own, so which one is oldest is clear.
    Now += 1s;
  }
  EXPECT_EQ(Gate->Sessions(), 3u);
  auto status = [&](const std::string& cookie) {
    return Send(Request("GET", "/api/calls", {{"cookie", "kalmir_session=" + cookie}}))
        ->Response->Status;
  };
  // Five logins with room for three: numbers 0 and 1 were dropped, 2 to 4 remain.
  EXPECT_EQ(status(cookies[0]), 401);
  EXPECT_EQ(status(cookies[1]), 401);
  EXPECT_EQ(status(cookies[2]), 200);
  EXPECT_EQ(status(cookies[4]), 200);
}

TEST_F(WebGateTest, DelayedAnswersAreBounded) {
  TWebGateOptions options;
  options.MaxDelayedAnswers = 2;
  // Far longer than the test, so no held answer can fall due and lower the count.
  options.Throttle.FirstDelay = 10s;
  Make("alice", options);
  std::vector<std::shared_ptr<TRecordedReply>> replies;
  for (int i = 0; i < 4; ++i) {
    TWebRequest wrong = LoginPost("alice", "nope");
    // One address for each guess, so that what limits them is the bound on held answers and not
    // the delay of a single peer.
    wrong.PeerAddress = "198.51.100." + std::to_string(i);
    replies.push_back(Send(wrong));
  }
  EXPECT_EQ(Gate->DelayedAnswers(), 2u);
  EXPECT_EQ(replies[0]->Answers, 0);
  // With two answers already held, the last guess gets its 403 at once: beyond the bound the delay
  // is given up, not the refusal.
  EXPECT_EQ(replies[3]->Answers, 1);
  EXPECT_EQ(replies[3]->Response->Status, 403);
  // A gate that goes leaves no timer behind.
  Gate.reset();
  EXPECT_FALSE(Loop.HasTimers());
}

}  // namespace
}  // namespace kalmir
