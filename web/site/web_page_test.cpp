/*
 * Runs a page on real loopback sockets and checks what its owner sees: status, running state, port
 * and log lines. The first test takes one page through empty, listening, unchanged, changed and
 * again empty settings. The second makes two starts fail, on the address and on the certificate
 * files, and checks that each message begins with the keys concerned.
 */
#include "web/site/web_page.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process/event_loop.h"

namespace kalmir {
namespace {

// A loopback port someone else holds while it lives.
class THeldPort {
 public:
  THeldPort() {
    Fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0 here, so bind picks a free one and getsockname writes it back into
    // address.
    if (bind(Fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(Fd, 1) != 0 ||
        getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      ADD_FAILURE() << "no port to hold";
    Port = ntohs(address.sin_port);
  }
  ~THeldPort() { close(Fd); }
  int Fd = -1;
  uint16_t Port = 0;
};

TOutletConfig PageAt(uint16_t port, int maxClients = 64) {
  TOutletConfig config;
  config.Http = TListenAddress{"127.0.0.1", port};
  config.HttpMaxClients = maxClients;
  return config;
}

TEST(WebPage, StartsStopsAndRestartsAsItsKeysChange) {
  platform::TEventLoop loop;
  // Declared before the page, so that it outlives the callback that refers to it.
  std::vector<std::string> log;
  TWebPage page(loop, TSiteHost{}, [&](std::string_view line) { log.emplace_back(line); });

  EXPECT_TRUE(page.Start(TOutletConfig{}).Ok());
  EXPECT_FALSE(page.Running());

  EXPECT_TRUE(page.Start(PageAt(0)).Ok());
  ASSERT_TRUE(page.Running());
  const uint16_t port = page.Port();
  EXPECT_NE(port, 0);
  EXPECT_EQ(page.Outlet().Where, "127.0.0.1:" + std::to_string(port));

  // Nothing of the page changed: the same server goes on.
  TOutletConfig same = PageAt(0);
  // A restart on port 0 would ask for a free port anew, so the same number speaks for an untouched
  // listener.
  same.Line = "office";
  EXPECT_TRUE(page.Apply(same).Ok());
  EXPECT_EQ(page.Port(), port);

  // A key of the page changed: started again.
  EXPECT_TRUE(page.Apply(PageAt(0, 10)).Ok());
  EXPECT_TRUE(page.Running());

  EXPECT_TRUE(page.Apply(TOutletConfig{}).Ok());
  EXPECT_FALSE(page.Running());
  EXPECT_EQ(page.Port(), 0);
  EXPECT_EQ(log.back(), "web page stopped");
}

TEST(WebPage, AnAddressItCannotHaveIsOneLineNamingTheKey) {
  platform::TEventLoop loop;
  THeldPort held;
  TWebPage page(loop, TSiteHost{}, [](std::string_view) {});
  const text::TStatus started = page.Start(PageAt(held.Port));
  ASSERT_FALSE(started.Ok());
  const std::string& error = started.Error().Message;
  // rfind from position 0 can match only at the start, so 0 means the message has this prefix.
  EXPECT_EQ(error.rfind("http: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_FALSE(page.Running());

  // Port 0 can be had, which leaves the certificate files as the reason to fail.
  TOutletConfig tls = PageAt(0);
  tls.HttpCert = "no-such-cert.pem";
  tls.HttpKey = "no-such-key.pem";
  const text::TStatus bad = page.Start(tls);
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Error().Message.rfind("http_cert, http_key: ", 0), 0u) << bad.Error().Message;
  EXPECT_FALSE(page.Running());
}

}  // namespace
}  // namespace kalmir
