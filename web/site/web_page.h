// The web page as its owner runs it (the service, the terminal program where its outlets
// run, or a collector over its lines): the site, the server in front of it on the owner's loop,
// started from kalmir.conf's http keys and started again when a reload changes them.
//
//   http unset             nothing runs; nothing is watched
//   Start / Apply          the certificate and key read (http_cert, http_key), the server
//                          listening on http with http_max_clients; a failure is one line
//                          naming the key ("http: ...", "http_cert: ..."), the page then off
//   Apply after a reload   restarted when CompareOutletConfigs says the http keys changed
//                          (its connections and streams end), stopped when http went away
//   DownloadEnded          the call feed's listener (models/calllog/call_feed.h): each call
//                          now in the log goes to the page's open event streams
//   NewLineCall            a collector's: a call now in the log of the line of a label code
//
// Every request passes the login gate first (web_gate.h, made anew with the server from
// http_user and the password's hash), then the site with the access the gate granted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/calllog/call_feed.h"
#include "models/calllog/call_record.h"
#include "outlets/outlet_config.h"
#include "platform/process/event_loop.h"
#include "text/result.h"
#include "web/site/kalmir_site.h"
#include "web/site/site_host.h"

namespace kalmir {

class TWebServer;

class TWebPage : public TCallListener {
 public:
  using TLog = std::function<void(std::string_view line)>;

  TWebPage(platform::TEventLoop& loop, TSiteHost host, TLog log);
  ~TWebPage() override;
  TWebPage(const TWebPage&) = delete;
  TWebPage& operator=(const TWebPage&) = delete;

  // Starts the page if config sets http; the line naming the key when it cannot.
  text::TStatus Start(const TOutletConfig& config);
  // config read again: restarts, starts or stops the page as its keys changed since the last
  // Start or Apply.
  text::TStatus Apply(const TOutletConfig& config);
  void Stop();

  void DownloadEnded(const TCallBatch& batch) override;
  void NewCall(const TCallRecord& call, TCallRecNo record, std::string_view name, bool late);
  // Named from the host's NameFor; nothing while the page is not running.
  void NewLineCall(std::string_view code, const TCallRecord& call, TCallRecNo record);

  bool Running() const { return Server_ != nullptr; }
  // The port listened on; 0 when not running.
  uint16_t Port() const;
  // The page as a line of the owner's status: its address and state.
  TSiteStatus::TOutlet Outlet() const;
  TKalmirSite& Site() { return Site_; }

 private:
  platform::TEventLoop& Loop_;
  TLog Log_;
  TKalmirSite Site_;
  TOutletConfig Config_;
  std::unique_ptr<TWebGate> Gate_;
  std::unique_ptr<TWebServer> Server_;
};

}  // namespace kalmir
