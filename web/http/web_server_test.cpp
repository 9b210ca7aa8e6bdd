#include "web/http/web_server.h"

#include <gtest/gtest.h>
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

class TTestSite : public TWebSite {
 public:
  using THandler = std::function<void(const TWebRequest&, std::shared_ptr<TWebReply>)>;
  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) override {
    Requests.push_back(request);
    if (OnRequest) {
      OnRequest(request, std::move(reply));
      return;
    }
    TWebResponse response;
    response.ContentType = "text/plain; charset=utf-8";
    response.Body = "hello " + request.Path;
    reply->Respond(std::move(response));
  }
  THandler OnRequest;
  std::vector<TWebRequest> Requests;
};

class WebServerTest : public ::testing::Test {
 protected:
  TWebServer& Start(TWebServerConfig config = {}) {
    Server = std::make_unique<TWebServer>(
        Loop, std::move(config), Site, [this](std::string_view line) { Log.emplace_back(line); });
    auto started = Server->Start();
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
  EXPECT_EQ(request.RawPath, "/number/12%2034");
  EXPECT_EQ(request.Path, "/number/12 34");
  EXPECT_EQ(request.Query, (TWebHeaders{{"q", "a b"}, {"mask", "1-2-"}, {"flag", ""}}));
  ASSERT_NE(request.Header("x-mixed-case"), nullptr);
  EXPECT_EQ(*request.Header("x-mixed-case"), "v");
  EXPECT_EQ(request.PeerAddress, "127.0.0.1");
  EXPECT_FALSE(request.Tls);
  EXPECT_EQ(request.Origin, "http://127.0.0.1:" + std::to_string(Port()));
}

}  // namespace
}  // namespace kalmir
