// What the web page's login costs the event loop that serves everyone: one check of the
// password's hash (yescrypt at libxcrypt's default cost, as mkpasswd writes it; paid once per
// login and once per new HTTP Basic pair, on purpose slow), and a request through the gate
// once logged in, by the session cookie and by HTTP Basic credentials already verified
// (goal: 50 µs each, so a script polling or a page full of requests never feels the gate).
#include <benchmark/benchmark.h>
#include <crypt.h>

#include <memory>
#include <string>

#include "platform/process/event_loop.h"
#include "web/site/password_check.h"
#include "web/site/web_gate.h"

namespace {

using namespace kalmir;

std::string DefaultHash(const char* password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting);
  crypt_data data{};
  return crypt_rn(password, setting, &data, sizeof data);
}

class TNothingReply final : public TWebReply {
 public:
  void Respond(TWebResponse) override {}
  std::shared_ptr<TEventStream> StartEventStream(TWebHeaders) override { return nullptr; }
};

class TNothingSite final : public TGatedSite {
 public:
  void Handle(const TWebRequest&, std::shared_ptr<TWebReply> reply, const TWebAccess&) override {
    reply->Respond({});
  }
};

TWebRequest Get(std::string header, std::string value) {
  TWebRequest request;
  request.Method = "GET";
  request.Path = request.RawPath = "/api/calls";
  request.PeerAddress = "127.0.0.1";
  request.Origin = "http://127.0.0.1:8080";
  request.Headers = {{std::move(header), std::move(value)}};
  return request;
}

void BM_PasswordCheck(benchmark::State& state) {
  TPasswordCheck check(DefaultHash("correct horse"));
  for (auto _ : state) benchmark::DoNotOptimize(check.Matches("correct horse"));
}

void GatedRequests(benchmark::State& state, bool basic) {
  platform::TEventLoop loop;
  TNothingSite site;
  TWebGateOptions options;
  options.User = "alice";
  options.PasswordHash = DefaultHash("s3cret");
  TWebGate gate(loop, options, site, nullptr);
  auto reply = std::make_shared<TNothingReply>();
  // Log in once (form and Basic alike pay their one check here).
  std::string cookie;
  class TCookieReply final : public TWebReply {
   public:
    explicit TCookieReply(std::string& cookie) : Cookie(cookie) {}
    void Respond(TWebResponse response) override {
      for (const auto& [name, value] : response.Headers) {
        if (name == "Set-Cookie") Cookie = value.substr(0, value.find(';'));
      }
    }
    std::shared_ptr<TEventStream> StartEventStream(TWebHeaders) override { return nullptr; }
    std::string& Cookie;
  };
  TWebRequest login = Get("origin", "http://127.0.0.1:8080");
  login.Method = "POST";
  login.Path = login.RawPath = "/login";
  login.Body = "user=alice&password=s3cret";
  gate.Handle(login, std::make_shared<TCookieReply>(cookie));
  const TWebRequest request = basic ? Get("authorization", "Basic YWxpY2U6czNjcmV0")
                                    : Get("cookie", "theme=dark; " + cookie);
  gate.Handle(request, reply);
  const std::size_t checks = gate.PasswordChecks();
  for (auto _ : state) gate.Handle(request, reply);
  if (gate.PasswordChecks() != checks) state.SkipWithError("a request paid for a check");
  state.counters["goal_us"] = 50;
}

void BM_RequestBySession(benchmark::State& state) { GatedRequests(state, false); }
void BM_RequestByKnownBasic(benchmark::State& state) { GatedRequests(state, true); }

BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestBySession)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestByKnownBasic)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
