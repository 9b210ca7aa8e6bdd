// TLS through the library, with a throwaway certificate that openssl makes for each test, and
// the reading of the certificate and key files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/files/testing_support.h"
#include "web/http/tls_files.h"
#include "web/http/web_server.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;

// The body names the transport and the origin the server worked out, so a test can check both from
// the client's side. It answers before Handle returns, so the connection is not put to sleep.
class TEchoSite : public TWebSite {
 public:
  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) override {
    TWebResponse response;
    response.ContentType = "text/plain";
    response.Body = std::string(request.Tls ? "tls " : "plain ") + request.Origin;
    reply->Respond(std::move(response));
  }
};

// Without AddressSanitizer this does nothing. Disabling and enabling must come in pairs on the
// same thread, or later leaks would go unreported.
void LeakCheck(bool on) {
#ifdef __SANITIZE_ADDRESS__
  on ? __lsan_enable() : __lsan_disable();
#else
  (void)on;
#endif
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs argv with stdin from inPath and stdout to outPath while the loop runs; its exit status.
int RunBeside(platform::TEventLoop& loop, std::vector<std::string> argv, const std::string& inPath,
              const std::string& outPath) {
  // The server under test lives in this process and is driven by this loop, so a blocking wait for
  // the client would leave both sides waiting for each other. The client therefore gets its own
  // process, and the loop runs in slices of up to 10 ms between looks at it.
  const pid_t child = fork();
  if (child == 0) {
    freopen(inPath.c_str(), "r", stdin);
    freopen(outPath.c_str(), "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    // execv wants writable char pointers ending in a null one; they point into argv, which the
    // child has as its own copy after fork.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the parent's exit handlers and buffered output,
    // which the child inherited.
    _exit(127);
  }
  const auto end = std::chrono::steady_clock::now() + 20s;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      // After 20 seconds the client is killed and then waited for, so no zombie stays behind; -1
      // cannot be mistaken for an exit status.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    loop.RunOnce(10);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TlsTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    const std::string command = std::string(KALMIR_OPENSSL) +
                                " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                                "-nodes -days 2 -subj /CN=127.0.0.1 -addext "
                                "subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem "
                                "2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // ServesOverTls expects no warnings, which needs a key that group and others cannot read.
    chmod("key.pem", 0600);
  }
};

TEST_F(TlsTest, ServesOverTls) {
  auto files = ReadTlsFiles("cert.pem", "key.pem");
  ASSERT_TRUE(files.Ok()) << files.Error().Message;
  EXPECT_TRUE(files.Value().Warnings.empty());
  platform::TEventLoop loop;
  TEchoSite site;
  TWebServerConfig config;
  config.TlsCertificate = files.Value().Certificate;
  config.TlsKey = files.Value().Key;
  std::vector<std::string> log;
  TWebServer server(loop, config, site, [&](std::string_view line) { log.emplace_back(line); });
  auto started = server.Start();
  ASSERT_TRUE(started.Ok()) << started.Error().Message;
  const std::string port = std::to_string(started.Value());
  {
    std::ofstream request("request");
    // Connection: close makes the server end the connection after the answer; s_client runs with
    // -ign_eof and leaves only then, not at the end of its input.
    request << "GET / HTTP/1.1\r\nHost: 127.0.0.1:" << port << "\r\nConnection: close\r\n\r\n";
  }
  const int status =
      RunBeside(loop,
                {KALMIR_OPENSSL, "s_client", "-quiet", "-ign_eof", "-verify_return_error",
                 "-CAfile", "cert.pem", "-verify_ip", "127.0.0.1", "-connect", "127.0.0.1:" + port},
                "request", "answer");
  // With -verify_return_error a failed certificate check ends the client with a non-zero status,
  // so zero covers the handshake as well.
  EXPECT_EQ(status, 0);
  const std::string answer = Slurp("answer");
  EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  EXPECT_NE(answer.find("tls https://127.0.0.1:" + port), std::string::npos) << answer;
  EXPECT_NE(answer.find("Content-Security-Policy"), std::string::npos);
  for (const auto& line : log) EXPECT_EQ(line.find("PRIVATE"), std::string::npos) << line;
}

TEST_F(TlsTest, ACertificateTlsRefusesStopsTheStart) {
  auto files = ReadTlsFiles("cert.pem", "key.pem");
  ASSERT_TRUE(files.Ok());
  platform::TEventLoop loop;
  TEchoSite site;
  struct TCase {
    std::string Certificate, Key;
  };
  const std::string broken = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  // A key of another certificate: TLS refuses the pair.
  const std::string command = std::string(KALMIR_OPENSSL) +
                              " genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 "
                              "-out other.pem 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string otherKey = Slurp("other.pem");
  // The cases are a certificate that does not parse, a key that belongs to another certificate,
  // and a missing key. Start turns the last one down itself, before it opens a socket.
  const TCase cases[] = {
      {broken, files.Value().Key},
      {files.Value().Certificate, otherKey},
      {files.Value().Certificate, ""},
  };
  for (const auto& c : cases) {
    TWebServerConfig config;
    config.TlsCertificate = c.Certificate;
    config.TlsKey = c.Key;
    TWebServer server(loop, config, site, [](std::string_view) {});
    // GnuTLS 3.7 keeps a certificate it failed to parse; that is its leak, not the server's.
    LeakCheck(false);
    auto started = server.Start();
    LeakCheck(true);
    ASSERT_FALSE(started.Ok());
    // A refusal must not quote the PEM text it was given.
    EXPECT_EQ(started.Error().Message.find("BEGIN"), std::string::npos) << started.Error().Message;
    EXPECT_TRUE(started.Error().Message.starts_with("web: ")) << started.Error().Message;
  }
}

TEST_F(TlsTest, FilesReadAsSecrets) {
  // Nobody writes to this fifo, so a reader that opened it in the blocking way would hang the test
  // here instead of failing it.
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  { std::ofstream("notpem") << "hello\n"; }
  { std::ofstream("big") << std::string(kMaxTlsFile + 1, '-'); }
  struct TCase {
    const char* Certificate;
    const char* Key;
    const char* Problem;  // a part of the message
  };
  // Each row breaks one of the two files and leaves the other good, so the message can only come
  // from the broken one. The file \"big\" is 262145 bytes, one more than kMaxTlsFile.
  const TCase cases[] = {
      {"missing.pem", "key.pem", "\"missing.pem\": No such file"},
      {"cert.pem", "fifo", "\"fifo\" is not a regular file"},
      {"cert.pem", ".", "\".\" is not a regular file"},
      {"notpem", "key.pem", "no PEM block"},
      {"cert.pem", "big", "longer than"},
  };
  for (const auto& c : cases) {
    auto read = ReadTlsFiles(c.Certificate, c.Key);
    ASSERT_FALSE(read.Ok()) << c.Certificate << " " << c.Key;
    EXPECT_NE(read.Error().Message.find(c.Problem), std::string::npos) << read.Error().Message;
  }
  // A key readable by others still loads, with exactly one warning that names the file.
  chmod("key.pem", 0644);
  auto shared = ReadTlsFiles("cert.pem", "key.pem");
  ASSERT_TRUE(shared.Ok());
  ASSERT_EQ(shared.Value().Warnings.size(), 1u);
  EXPECT_NE(shared.Value().Warnings[0].find("\"key.pem\" may be read"), std::string::npos);
}

}  // namespace
}  // namespace kalmir
