// The door of the web page: every request passes the gate before the site sees it, and the
// site is told what the request may do.
//
// Writes (any method but GET and HEAD) are refused with 403 unless their Origin header, or
// without one their Referer, names the page's own origin (auth_parsing.h, IsOwnOrigin),
// whoever sends them, logged in or not: another page the browser shows cannot make it
// change the book or fetch. Scripts send the header themselves (curl -H "Origin: ...").
//
// Without a user (http_user unset) there is no login, and the page is read-only: every
// write is refused with 403 and a message saying how to allow them, since on loopback every
// local user can reach the page. The page is then served only to a browser that reached it
// by an IP address or "localhost", never by another name (a foreign name pointed at this
// machine would give another site's pages this one's).
//
// With a user, every request but the login page and its style sheet (/static/...) must be
// logged in, on loopback too:
//   - by the session cookie that a login on /login sets (web_sessions.h): HttpOnly,
//     SameSite=Strict, Path=/, Secure when the request came over TLS; valid for
//     SessionLifetime after its last use, the cookie given again once per CookieRenewal so
//     the browser keeps it as long;
//   - or by HTTP Basic, for scripts: the pair is checked once against the hash and then
//     known to a small cache of the pairs verified lately (password_check.h), so a script's
//     every request does not cost a crypt(3) check. A cache rather than a limit of the
//     checks themselves: a limit would make a script that polls pay in refused requests.
// Without a login, the API (/api/..., /events) answers 401 with WWW-Authenticate: Basic
// realm="KALMIR" and a JSON message; a page answers 303 to /login?next=<the page>.
// What the site answers a logged-in request gets Cache-Control: private unless the site set
// a Cache-Control of its own, so no shared cache hands one login's page to someone else.
//
// A wrong user or password, by the form or by Basic, is logged (the peer's address and the
// user name with control bytes taken out; never the password) and answered only after the
// peer's delay (login_throttle.h) by a timer of the event loop, never by a sleep: the loop
// serves everyone else meanwhile. A try from a peer whose delay is still running is not
// checked at all and answered 429 at once with Retry-After. At most MaxDelayedAnswers
// answers wait; beyond that a failure is answered at once.
//
// /logout ends the session of the cookie sent and sends the browser to /login.
//
// Single-threaded, on the loop the server runs on; the loop and the site outlive the gate.
// A gate is made for one user and hash: when either changes, the owner makes a new one (and
// everyone logs in again).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/event_loop.h"
#include "web/http/web_site.h"
#include "web/site/auth_parsing.h"
#include "web/site/login_throttle.h"
#include "web/site/password_check.h"
#include "web/site/web_sessions.h"

namespace kalmir {

// What the gate lets a request through with.
struct TWebAccess {
  bool Write = false;    // may change the phone book and start a fetch
  std::string User;      // the logged-in user; empty without a login (the page read-only)
  bool Session = false;  // logged in by the page's cookie: the page may offer /logout
};

// The site behind the gate: answers what passed, as a TWebSite would.
class TGatedSite {
 public:
  virtual ~TGatedSite() = default;
  virtual void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                      const TWebAccess& access) = 0;
};

struct TWebGateOptions {
  using TClock = std::chrono::steady_clock;

  std::string User;          // http_user; empty: no login, the page is read-only
  std::string PasswordHash;  // crypt(3), from http_password_file
  std::size_t MaxSessions = 64;
  TClock::duration SessionLifetime = std::chrono::hours(24 * 30);
  TClock::duration CookieRenewal = std::chrono::hours(24);
  std::size_t BasicCacheSize = 8;
  TClock::duration BasicCacheLifetime = std::chrono::hours(1);
  TLoginThrottleOptions Throttle;
  std::size_t MaxDelayedAnswers = 256;
  // The clock of sessions and delays' bookkeeping (the delays themselves are loop timers).
  std::function<TClock::time_point()> Now = [] { return TClock::now(); };
};

class TWebGate final : public TWebSite {
 public:
  using TLog = std::function<void(std::string_view line)>;
  static constexpr std::string_view kCookieName = "kalmir_session";
  static constexpr std::string_view kRealm = "KALMIR";

  // A hash the system cannot check is logged here once (no login will succeed).
  TWebGate(platform::TEventLoop& loop, TWebGateOptions options, TGatedSite& site, TLog log);
  ~TWebGate() override;
  TWebGate(const TWebGate&) = delete;
  TWebGate& operator=(const TWebGate&) = delete;

  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) override;

  bool LoginRequired() const { return !Options_.User.empty(); }
  std::size_t Sessions() const { return Sessions_.Size(); }
  std::size_t DelayedAnswers() const { return Delayed_.size(); }
  std::size_t PasswordChecks() const { return Password_.Checks(); }

 private:
  struct TDelayed {
    std::shared_ptr<TWebReply> Reply;
    TWebResponse Response;
    platform::TEventLoop::THandle Timer = 0;
  };

  void HandleLogin(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                   const std::optional<std::string>& cookie, bool loggedIn);
  void HandleLogout(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                    const std::optional<std::string>& cookie);
  void HandleBasic(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                   TBasicCredentials credentials);
  void PassOn(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
              const TWebAccess& access);
  bool Verify(std::string_view user, std::string_view password);
  // A failed try: logged, counted, and answered with response after the peer's delay.
  void Fail(const TWebRequest& request, std::string_view user, std::string_view how,
            std::shared_ptr<TWebReply> reply, TWebResponse response);
  std::string SessionCookie(const TWebRequest& request, std::string_view value) const;
  std::string ClearedCookie(const TWebRequest& request) const;
  void Log(const std::string& line) const;

  platform::TEventLoop& Loop_;
  TWebGateOptions Options_;
  TGatedSite& Site_;
  TLog Log_;
  TPasswordCheck Password_;
  TWebSessions Sessions_;
  TCredentialCache Basic_;
  TLoginThrottle Throttle_;
  uint64_t NextDelayed_ = 1;
  std::map<uint64_t, TDelayed> Delayed_;
};

}  // namespace kalmir
