/*
 * Owns the chain a request runs through, from the server to the gate to the site, and rebuilds the
 * first two as the configuration changes. The site lives as long as the page, while Start makes a
 * new gate and server each time. Config_ holds the configuration last given to Start or Apply, and
 * the next Apply compares against it. Server_ being set is what "running" means: calls from the
 * log are passed to the site only then.
 */
#include "web/site/web_page.h"

#include <utility>

#include "text/label_code.h"
#include "web/http/tls_files.h"
#include "web/http/web_server.h"

namespace kalmir {

TWebPage::TWebPage(platform::TEventLoop& loop, TSiteHost host, TLog log)
    : Loop_(loop), Log_(std::move(log)), Site_(std::move(host)) {}

TWebPage::~TWebPage() { Stop(); }

// The new gate and server stay in locals until the server listens, so a failure on the way leaves
// the page stopped, not half built. On such a return the server is destroyed before the gate it
// refers to.
text::TStatus TWebPage::Start(const TOutletConfig& config) {
  // The old server has to let go of its port before a new one can listen on the same address.
  Stop();
  // Kept even if the start fails, so Outlet can still show the address as not listening.
  Config_ = config;
  if (!config.Http) return {};
  TWebServerConfig server;
  server.Host = config.Http->Host;
  server.Port = config.Http->Port;
  server.MaxClients = static_cast<std::size_t>(config.HttpMaxClients);
  // Either key alone is enough to ask for TLS, so a certificate without its key is not quietly
  // served as plain HTTP.
  if (!config.HttpCert.empty() || !config.HttpKey.empty()) {
    auto tls = ReadTlsFiles(config.HttpCert, config.HttpKey);
    if (!tls) return text::Failure("http_cert, http_key: " + tls.Error().Message);
    for (const std::string& warning : tls.Value().Warnings) Log_(warning);
    server.TlsCertificate = tls.Value().Certificate;
    server.TlsKey = tls.Value().Key;
  }
  TWebGateOptions gate;
  gate.User = config.HttpUser;
  gate.PasswordHash = config.HttpPasswordHash;
  auto gated = std::make_unique<TWebGate>(Loop_, std::move(gate), static_cast<TGatedSite&>(Site_),
                                          [this](std::string_view line) { Log_(line); });
  auto started = std::make_unique<TWebServer>(Loop_, std::move(server), *gated,
                                              [this](std::string_view line) { Log_(line); });
  auto port = started->Start();
  if (!port) return text::Failure("http: " + port.Error().Message);
  // Moving the pointer leaves the gate where it is on the heap, so the server's reference to it
  // stays good.
  Gate_ = std::move(gated);
  Server_ = std::move(started);
  TListenAddress bound = *config.Http;
  bound.Port = port.Value();
  Log_("web page on " + std::string(config.HttpCert.empty() ? "http://" : "https://") +
       bound.Text() + "/" + (config.HttpUser.empty() ? " (read only)" : ""));
  return {};
}

text::TStatus TWebPage::Apply(const TOutletConfig& config) {
  // Has to be worked out before Config_ is overwritten.
  const TOutletChange change = CompareOutletConfigs(Config_, config).Http;
  // A changed line label is read by the site at each call; nothing of the server changes.
  if (change == TOutletChange::None || change == TOutletChange::Kept ||
      change == TOutletChange::Changed) {
    Config_ = config;
    return {};
  }
  if (change == TOutletChange::Stopped) {
    Stop();
    Config_ = config;
    Log_("web page stopped");
    return {};
  }
  return Start(config);
}

// The order matters: streams are closed while their server still exists, and the server goes
// before the gate it refers to. Start calls this with nothing running too.
void TWebPage::Stop() {
  Site_.Live().CloseAll();
  Server_.reset();
  Gate_.reset();
}

void TWebPage::NewCall(const TCallRecord& call, TCallRecNo record, std::string_view name,
                       bool late) {
  if (Server_) Site_.NewCall(call, record, name, late);
}

void TWebPage::NewLineCall(std::string_view code, const TCallRecord& call, TCallRecNo record) {
  if (!Server_) return;
  const TSiteHost& host = Site_.Host();
  // A code with no label is shown as the code itself, and a host without NameFor gives an empty
  // name.
  const auto label = text::LabelOfCode(code);
  Site_.NewLineCall(code, label ? *label : std::string(code), call, record,
                    host.NameFor ? host.NameFor(call.Number.View()) : std::string());
}

void TWebPage::DownloadEnded(const TCallBatch& batch) {
  for (const TFedCall& call : batch.Calls)
    NewCall(call.Record, call.RecNo, call.Comment, call.Late);
}

uint16_t TWebPage::Port() const { return Server_ ? Server_->Port() : 0; }

TSiteStatus::TOutlet TWebPage::Outlet() const {
  TSiteStatus::TOutlet outlet;
  outlet.Name = "http";
  if (!Config_.Http) return outlet;
  TListenAddress bound = *Config_.Http;
  // While running, the port really listened on replaces the configured one.
  if (Server_) bound.Port = Server_->Port();
  outlet.Where = bound.Text();
  outlet.State = Server_
                     ? "listening, " + std::to_string(Server_->ConnectionCount()) +
                           " connections, " + std::to_string(Site_.Live().Streams()) + " live pages"
                     : "not listening";
  return outlet;
}

}  // namespace kalmir
