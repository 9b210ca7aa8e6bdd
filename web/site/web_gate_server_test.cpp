// The gate in front of a site on the real server, over loopback sockets: what a browser or
// a script meets.
#include <crypt.h>
#include <gtest/gtest.h>

#include <string>

#include "web/http/testing_web_client.h"
#include "web/http/web_server.h"
#include "web/site/web_gate.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;
using testing::TWebClient;

// Puts what the gate granted into the body, so a test reads it from the answer alone: a GET of
// /book by a logged-in alice comes back as "GET /book w alice", and "r" in place of "w" would mean
// she may not write.
class TEchoSite final : public TGatedSite {
 public:
  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
              const TWebAccess& access) override {
    reply->Respond(TWebResponse{
        200,
        "text/plain; charset=utf-8",
        request.Method + " " + request.Path + (access.Write ? " w" : " r") + " " + access.User,
        {}});
  }
};

// The members are destroyed in reverse order of declaration: the server first, then the gate it
// was given, then the site, log and loop that the gate was given. Keep that order when adding a
// member.
class WebGateServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With a null salt source and length 0, libcrypt draws the salt from the system's random
    // bytes; the count of 1 keeps the hash cheap.
    ASSERT_NE(crypt_gensalt_rn("$y$", 1, nullptr, 0, setting, sizeof setting), nullptr);
    crypt_data data{};
    TWebGateOptions options;
    options.User = "alice";
    // crypt_rn returns a pointer into data, so the hash is copied into the options before data
    // goes out of scope.
    options.PasswordHash = crypt_rn("s3cret", setting, &data, sizeof data);
    options.Throttle.FirstDelay = 300ms;
    Gate.emplace(Loop, options, Site, [this](std::string_view line) { Log.emplace_back(line); });
    Server.emplace(Loop, TWebServerConfig{}, *Gate, [](std::string_view) {});
    auto port = Server->Start();
    ASSERT_TRUE(port.Ok()) << port.Error().Message;
    // Built after Start, because it needs the port listened on. The closing CRLF lets tests join
    // it to other header lines.
    Origin = "Origin: http://127.0.0.1:" + std::to_string(port.Value()) + "\r\n";
  }

  platform::TEventLoop Loop;
  TEchoSite Site;
  std::vector<std::string> Log;
  std::optional<TWebGate> Gate;
  std::optional<TWebServer> Server;
  std::string Origin;
};

TEST_F(WebGateServerTest, AWrongPasswordWaitsWhileOthersAreServed) {
  TWebClient guesser(Loop, Server->Port());
  TWebClient script(Loop, Server->Port());
  // alice:s3cret by HTTP Basic: checked once, then known.
  const std::string basic = "Authorization: Basic YWxpY2U6czNjcmV0\r\n";
  // This is the first of the two password checks counted at the end.
  ASSERT_EQ(script.Request("GET", "/api/status", basic)->Status, 200);
  const auto start = std::chrono::steady_clock::now();
  const std::string form =
      "POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Server->Port()) + "\r\n" +
      Origin + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 27\r\n\r\n" +
      "user=alice&password=guess1&";
  // Only sends. Waiting for the answer here would sit out the very delay in which the script has
  // to be served.
  ASSERT_TRUE(guesser.Send(form));
  // The guess is processed only when the loop turns, so the loop runs in short steps until the
  // gate holds the answer; 5 s bounds the wait if it never does.
  while (Gate->DelayedAnswers() == 0 && std::chrono::steady_clock::now() - start < 5s) {
    Loop.RunOnce(10);
  }
  ASSERT_EQ(Gate->DelayedAnswers(), 1u);
  // The script, from the same address, goes on at once while the guess waits; a new pair
  // from there would have to wait its turn.
  auto served = script.Request("GET", "/api/calls", basic);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->Status, 200);
  EXPECT_EQ(served->Body, "GET /api/calls w alice");
  EXPECT_EQ(Gate->DelayedAnswers(), 1u);  // the guess still waits

  auto refused = guesser.Read();
  ASSERT_TRUE(refused);
  // The clock was read before the guess was sent, so the time measured covers the whole delay.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(refused->Status, 403);
  EXPECT_EQ(refused->Header("set-cookie"), nullptr);
  // The script's pair on its first use and the guess; the script's second request added none.
  EXPECT_EQ(Gate->PasswordChecks(), 2u);
  ASSERT_FALSE(Log.empty());
  EXPECT_NE(Log.back().find("127.0.0.1"), std::string::npos) << Log.back();
  EXPECT_EQ(Log.back().find("guess1"), std::string::npos) << Log.back();
}

TEST_F(WebGateServerTest, TheCookieOfALoginCarriesItsWritesOfThePageOnly) {
  TWebClient browser(Loop, Server->Port());
  auto login = browser.Request("POST", "/login",
                               Origin + "Content-Type: application/x-www-form-urlencoded\r\n",
                               "user=alice&password=s3cret&next=%2Fbook");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->Status, 303);
  EXPECT_EQ(*login->Header("location"), "/book");
  const std::string setCookie = *login->Header("set-cookie");
  EXPECT_NE(setCookie.find("; HttpOnly; SameSite=Strict"), std::string::npos);
  EXPECT_EQ(setCookie.find("Secure"), std::string::npos);
  // Cuts at the first semicolon: a browser sends back only name=value, not the attributes.
  const std::string cookie = "Cookie: " + setCookie.substr(0, setCookie.find(';')) + "\r\n";

  auto page = browser.Request("GET", "/book", cookie);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Status, 200);
  EXPECT_EQ(page->Body, "GET /book w alice");
  auto save = browser.Request("POST", "/book/save", cookie + Origin, "number=1");
  ASSERT_TRUE(save);
  EXPECT_EQ(save->Body, "POST /book/save w alice");
  // The same cookie from another page's form, or with no origin at all, is refused.
  auto forged = browser.Request("POST", "/api/fetch", cookie + "Origin: http://evil.example\r\n");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->Status, 403);
  // A refusal under /api/ is JSON, since a script reads it.
  EXPECT_EQ(*forged->Header("content-type"), "application/json");
  auto bare = browser.Request("POST", "/api/fetch", cookie);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Status, 403);

  // Without the cookie header the same connection is not logged in: the login belongs to the
  // cookie, not to the socket.
  auto api = browser.Request("GET", "/api/calls");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->Status, 401);
  EXPECT_EQ(*api->Header("www-authenticate"), "Basic realm=\"KALMIR\", charset=\"UTF-8\"");
}

}  // namespace
}  // namespace kalmir
