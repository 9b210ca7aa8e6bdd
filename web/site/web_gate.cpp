/*
 * Decides for each request whether it reaches the site, and with what rights. Handle checks in a
 * fixed order: origin, whether logins are on at all, /login and /logout, public files, the session
 * cookie, HTTP Basic, and last a 401 or a redirect. The form and Basic both ask the throttle
 * before Verify, and both end a wrong try in Fail, which parks the reply in Delayed_ until a loop
 * timer sends it. What passes goes through PassOn, with the reply wrapped in TLoggedInReply when
 * there is a login.
 */
#include "web/site/web_gate.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "text/utf8.h"
#include "web/site/auth_parsing.h"
#include "web/site/login_page.h"

namespace kalmir {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json";

bool IsRead(const TWebRequest& request) {
  return request.Method == "GET" || request.Method == "HEAD";
}

// The slash in the prefix matters: "/api/book" is the API, "/apiary" is a page.
bool IsApi(std::string_view path) {
  return path == "/api" || path.starts_with("/api/") || path == "/events";
}

// The site's own files that the login page needs before anyone is logged in; one plain name
// each, so no path that a file name could lead elsewhere passes as one of them.
bool IsPublicFile(std::string_view path) {
  // "/static/a.css" passes; "/static/x/a.css" does not, because a slash is no plain character, and
  // neither is a percent sign. A path refused here is not an error: it just needs a login like the
  // rest.
  constexpr std::string_view kStatic = "/static/";
  if (!path.starts_with(kStatic)) return false;
  const std::string_view name = path.substr(kStatic.size());
  if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos) {
    return false;
  }
  for (const char ch : name) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '_';
    if (!plain) return false;
  }
  return true;
}

TWebResponse Answer(int status, std::string_view type, std::string body) {
  TWebResponse response;
  response.Status = status;
  response.ContentType = std::string(type);
  response.Body = std::move(body);
  // The gate's own answers depend on who asks and when, so no cache may keep them.
  response.Headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// A refusal in the request's own medium: JSON for the API, a page otherwise.
TWebResponse Refusal(const TWebRequest& request, int status, std::string_view heading,
                     std::string_view message) {
  if (IsApi(request.Path)) return Answer(status, kJson, ErrorJson(message));
  return Answer(status, kHtml, GateMessagePageHtml(heading, message));
}

TWebResponse Redirect(std::string_view location) {
  // 303 makes the browser go on with a GET even after a POST, so a login form is not sent again to
  // the next page.
  TWebResponse response = Answer(303, kHtml, GateMessagePageHtml("Переход", location));
  response.Headers.emplace_back("Location", std::string(location));
  return response;
}

std::string BasicChallenge() {
  return "Basic realm=\"" + std::string(TWebGate::kRealm) + "\", charset=\"UTF-8\"";
}

TWebResponse LoginNeeded() {
  // Serves both a request without a login and a wrong Basic pair, so the two look the same to the
  // client.
  TWebResponse response = Answer(401, kJson, ErrorJson(kLoginNeededText));
  response.Headers.emplace_back("WWW-Authenticate", BasicChallenge());
  return response;
}

long WholeSeconds(std::chrono::steady_clock::duration wait) {
  // The count is in whole seconds, rounded up: a wait of 1200 ms gives 2. Rounding down would
  // invite a retry while the delay still runs. The floor of 1 keeps Retry-After from saying 0.
  const auto ms = std::chrono::ceil<std::chrono::seconds>(wait).count();
  return ms < 1 ? 1 : static_cast<long>(ms);
}

// Outside text for a line of the log: one line, bounded.
std::string ForLog(std::string_view outside) {
  // The limit counts bytes and may cut a character in two, so AppendValidUtf8 has to run after the
  // cut, not before.
  constexpr std::size_t kMost = 64;
  std::string line;
  text::AppendValidUtf8(line, text::WithoutControls(outside.substr(0, kMost)));
  if (outside.size() > kMost) line += "...";
  return line;
}

// A plain memset just before a string dies may be optimised away; explicit_bzero may not. The
// length stays as it was.
void Wipe(std::string& secret) { explicit_bzero(secret.data(), secret.size()); }

// Header names do not depend on case. Only ASCII letters are folded, whatever the locale.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Hands on what the site answers to a logged-in request: kept out of shared caches (a proxy
// must not give one user's page to the next) unless the site said otherwise, and with the
// session's cookie given again when it is due, so the browser keeps it as long as the
// session lives.
class TLoggedInReply final : public TWebReply {
 public:
  // Without a cookie nothing is due to be renewed, as is the case for each HTTP Basic login.
  TLoggedInReply(std::shared_ptr<TWebReply> inner, std::optional<std::string> cookie)
      : Inner_(std::move(inner)), Cookie_(std::move(cookie)) {}
  void Respond(TWebResponse response) override {
    const bool cacheSaid =
        std::any_of(response.Headers.begin(), response.Headers.end(),
                    [](const auto& header) { return SameName(header.first, "Cache-Control"); });
    if (!cacheSaid) response.Headers.emplace_back("Cache-Control", "private");
    if (Cookie_) response.Headers.emplace_back("Set-Cookie", *Cookie_);
    Inner_->Respond(std::move(response));
  }
  std::shared_ptr<TEventStream> StartEventStream(TWebHeaders headers) override {
    // The cookie has to go with the opening headers; once the stream runs there is no place for
    // it.
    if (Cookie_) headers.emplace_back("Set-Cookie", *Cookie_);
    return Inner_->StartEventStream(std::move(headers));
  }

 private:
  std::shared_ptr<TWebReply> Inner_;
  std::optional<std::string> Cookie_;
};

}  // namespace

TWebGate::TWebGate(platform::TEventLoop& loop, TWebGateOptions options, TGatedSite& site, TLog log)
    : Loop_(loop),
      Options_(std::move(options)),
      Site_(site),
      Log_(std::move(log)),
      Password_(Options_.PasswordHash),
      Sessions_(Options_.MaxSessions, Options_.SessionLifetime),
      Basic_(Options_.BasicCacheSize, Options_.BasicCacheLifetime),
      Throttle_(Options_.Throttle) {
  // The gate's own copy is all it needs; the options' copy would outlive its use.
  Wipe(Options_.PasswordHash);
  // Wipe leaves a run of zero bytes of the old length, so the string still has to be emptied. Both
  // steps must come after Password_ is built, as it takes the hash from Options_.
  Options_.PasswordHash.clear();
  if (LoginRequired()) {
    const std::string problem = Password_.Problem();
    if (!problem.empty()) Log("web page: " + problem);
  }
}

TWebGate::~TWebGate() {
  // Each timer's callback holds this, so a timer left running would call into a destroyed gate.
  // Replies still waiting are let go without the gate answering them.
  for (auto& [id, delayed] : Delayed_) Loop_.Cancel(delayed.Timer);
}

void TWebGate::Log(const std::string& line) const {
  if (Log_) Log_(line);
}

void TWebGate::Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) {
  const bool read = IsRead(request);
  // This stands before all other checks, so it also covers the POST of the login form, which comes
  // from someone with no session yet.
  if (!read && !IsOwnOrigin(request)) {
    reply->Respond(Refusal(request, 403, "Запрос отклонён", kForeignOriginText));
    return;
  }
  // Without a user this branch answers everything and returns, so cookies and Authorization
  // headers are not looked at. The address check comes first and holds for /login and /logout too.
  if (!LoginRequired()) {
    if (!ReachedByAddress(request)) {
      reply->Respond(Refusal(request, 403, "Адрес страницы", kByAddressText));
    } else if (request.Path == "/login") {
      const std::string message = std::string(kNoLoginText) + " " + std::string(kReadOnlyText);
      reply->Respond(Refusal(request, read ? 200 : 403, "Вход", message));
    } else if (request.Path == "/logout") {
      reply->Respond(Redirect("/"));
    } else if (!read) {
      reply->Respond(Refusal(request, 403, "Только чтение", kReadOnlyText));
    } else {
      // A default TWebAccess means no writing, no user and no session.
      PassOn(request, std::move(reply), TWebAccess{});
    }
    return;
  }

  const auto cookie = CookieValue(request, kCookieName);
  const auto now = Options_.Now();
  TWebSessions::TSession* session = cookie ? Sessions_.Find(*cookie, now) : nullptr;
  if (request.Path == "/login") {
    HandleLogin(request, std::move(reply), cookie, session != nullptr);
    return;
  }
  if (request.Path == "/logout") {
    HandleLogout(request, std::move(reply), cookie);
    return;
  }
  // This comes before the session is used, so these files go out with empty access even to someone
  // logged in. A write to such a path falls through to the login checks.
  if (read && IsPublicFile(request.Path)) {
    PassOn(request, std::move(reply), TWebAccess{});
    return;
  }
  if (session) {
    TWebAccess access{true, session->User, true};
    std::optional<std::string> renewal;
    // With the default of 24 hours, a cookie given 25 hours ago is sent again and one given 3
    // hours ago is not. CookieGiven is set at once, so the requests that follow do not each carry
    // a new cookie.
    if (now - session->CookieGiven >= Options_.CookieRenewal) {
      session->CookieGiven = now;
      renewal = SessionCookie(request, *cookie);
    }
    PassOn(request, std::make_shared<TLoggedInReply>(std::move(reply), std::move(renewal)), access);
    return;
  }
  // Reached only without a live session, so the cookie wins when both are sent. A header that does
  // not parse as Basic counts as no login and falls through.
  if (const std::string* authorization = request.Header("authorization")) {
    if (auto credentials = ParseBasicAuthorization(*authorization)) {
      HandleBasic(request, std::move(reply), std::move(*credentials));
      return;
    }
  }
  if (IsApi(request.Path)) {
    reply->Respond(LoginNeeded());
  } else if (read) {
    reply->Respond(Redirect("/login?next=" + PercentEncodePath(ComeBackPath(request))));
  } else {
    // The page is not passed along as next: after the login the browser would come back with a
    // GET, not with the write it tried.
    reply->Respond(Redirect("/login"));
  }
}

void TWebGate::PassOn(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                      const TWebAccess& access) {
  Site_.Handle(request, std::move(reply), access);
}

bool TWebGate::Verify(std::string_view user, std::string_view password) {
  // The hash is checked whatever the name, so the time tells nothing of which was wrong.
  const bool userMatches = SameInConstantTime(user, Options_.User);
  const bool passwordMatches = Password_.Matches(password);
  // Both results are worked out before the &&. Put straight into one expression, a wrong name
  // would skip the slow password check and show in the time taken.
  return userMatches && passwordMatches;
}

void TWebGate::HandleBasic(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                           TBasicCredentials credentials) {
  const auto now = Options_.Now();
  const TWebAccess access{true, credentials.User, false};
  // The cache is asked before the throttle, so a script with a known pair keeps working while its
  // peer's delay runs, for example after someone else's failures from the same address.
  if (Basic_.Knows(credentials.User, credentials.Password, now)) {
    Wipe(credentials.Password);
    PassOn(request, std::make_shared<TLoggedInReply>(std::move(reply), std::nullopt), access);
    return;
  }
  const std::string peer = TLoginThrottle::PeerKey(request.PeerAddress);
  const auto wait = Throttle_.Wait(peer, now);
  if (wait > wait.zero()) {
    Wipe(credentials.Password);
    TWebResponse response = Answer(429, kJson, ErrorJson(TooManyTriesText(WholeSeconds(wait))));
    response.Headers.emplace_back("Retry-After", std::to_string(WholeSeconds(wait)));
    reply->Respond(std::move(response));
    return;
  }
  const bool good = Verify(credentials.User, credentials.Password);
  // Remember needs the password's text, so it must come before Wipe.
  if (good) Basic_.Remember(credentials.User, credentials.Password, now);
  Wipe(credentials.Password);
  if (!good) {
    Fail(request, credentials.User, "HTTP Basic", std::move(reply), LoginNeeded());
    return;
  }
  Throttle_.Succeed(peer);
  // Pairs found in the cache do not get this far, so a polling script gives one line for each real
  // check, not one for each request.
  Log("web login of user \"" + ForLog(credentials.User) + "\" from " + ForLog(request.PeerAddress) +
      " (HTTP Basic)");
  PassOn(request, std::make_shared<TLoggedInReply>(std::move(reply), std::nullopt), access);
}

void TWebGate::HandleLogin(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                           const std::optional<std::string>& cookie, bool loggedIn) {
  if (IsRead(request)) {
    const std::string* asked = request.QueryValue("next");
    // A next that IsLocalPath refuses turns into "/", so a crafted link to the login page cannot
    // send the browser to another site.
    const std::string next = asked && IsLocalPath(*asked) ? *asked : "/";
    if (loggedIn) {
      reply->Respond(Redirect(next));
    } else {
      reply->Respond(Answer(200, kHtml, LoginPageHtml(next, "", "")));
    }
    return;
  }
  if (request.Method != "POST") {
    TWebResponse response = Answer(405, kHtml, GateMessagePageHtml("Вход", "GET или POST."));
    // A 405 has to name the methods that are allowed.
    response.Headers.emplace_back("Allow", "GET, HEAD, POST");
    reply->Respond(std::move(response));
    return;
  }
  // A missing field reads as an empty string and goes the same way as a wrong one: checked,
  // counted and delayed. The required user is not empty here, since LoginRequired() held.
  const std::string user = FormField(request.Body, "user").value_or("");
  std::string password = FormField(request.Body, "password").value_or("");
  std::string next = FormField(request.Body, "next").value_or("/");
  // The field comes from the client and need not be the value the page was made with, so it is
  // checked again.
  if (!IsLocalPath(next)) next = "/";

  const auto now = Options_.Now();
  const std::string peer = TLoginThrottle::PeerKey(request.PeerAddress);
  const auto wait = Throttle_.Wait(peer, now);
  if (wait > wait.zero()) {
    Wipe(password);
    TWebResponse response =
        Answer(429, kHtml, LoginPageHtml(next, user, TooManyTriesText(WholeSeconds(wait))));
    response.Headers.emplace_back("Retry-After", std::to_string(WholeSeconds(wait)));
    reply->Respond(std::move(response));
    return;
  }
  const bool good = Verify(user, password);
  Wipe(password);
  if (!good) {
    Fail(request, user, "the login form", std::move(reply),
         Answer(403, kHtml, LoginPageHtml(next, user, kWrongLoginText)));
    return;
  }
  Throttle_.Succeed(peer);
  // The session of the cookie sent is closed first, so logging in again replaces it and does not
  // leave the old one taking up room.
  if (cookie) Sessions_.Close(*cookie);
  const std::string value = Sessions_.Open(user, now);
  Log("web login of user \"" + ForLog(user) + "\" from " + ForLog(request.PeerAddress));
  TWebResponse response = Redirect(next);
  response.Headers.emplace_back("Set-Cookie", SessionCookie(request, value));
  reply->Respond(std::move(response));
}

void TWebGate::HandleLogout(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                            const std::optional<std::string>& cookie) {
  TWebResponse response = Redirect("/login");
  // The browser is told to drop its cookie whether or not a session for it still exists.
  if (cookie) {
    Sessions_.Close(*cookie);
    response.Headers.emplace_back("Set-Cookie", ClearedCookie(request));
  }
  reply->Respond(std::move(response));
}

void TWebGate::Fail(const TWebRequest& request, std::string_view user, std::string_view how,
                    std::shared_ptr<TWebReply> reply, TWebResponse response) {
  const auto now = Options_.Now();
  const std::string peer = TLoginThrottle::PeerKey(request.PeerAddress);
  // The failure is counted before anything else, so the number in the log includes this try, and a
  // failure answered early for lack of room below still raises the peer's count.
  const auto delay = Throttle_.Fail(peer, now);
  // Whole tenths, cut and not rounded: 2590 ms gives 25, logged as "2.5 s".
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count() / 100;
  Log("web login refused for user \"" + ForLog(user) + "\" from " + ForLog(request.PeerAddress) +
      " (" + std::string(how) + "): wrong user or password; " + "failure " +
      std::to_string(Throttle_.Failures(peer)) + ", answered after " + std::to_string(tenths / 10) +
      "." + std::to_string(tenths % 10) + " s");
  if (Delayed_.size() >= Options_.MaxDelayedAnswers) {
    reply->Respond(std::move(response));
    return;
  }
  // Ids only go up, so a timer's id cannot come to mean a later answer. The callback keeps the id,
  // not a reference, and looks the entry up when it fires.
  const uint64_t id = NextDelayed_++;
  TDelayed& delayed = Delayed_[id];
  delayed.Reply = std::move(reply);
  delayed.Response = std::move(response);
  delayed.Timer = Loop_.After(delay, [this, id] {
    // The entry leaves the map before the answer is sent, so Respond may lead back into the gate
    // and change Delayed_ freely; node keeps the reply alive until then.
    auto node = Delayed_.extract(id);
    if (node.empty()) return;
    node.mapped().Reply->Respond(std::move(node.mapped().Response));
  });
}

std::string TWebGate::SessionCookie(const TWebRequest& request, std::string_view value) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Options_.SessionLifetime);
  std::string cookie = std::string(kCookieName) + "=" + std::string(value) +
                       "; Path=/; Max-Age=" + std::to_string(seconds.count()) +
                       "; HttpOnly; SameSite=Strict";
  if (request.Tls) cookie += "; Secure";
  return cookie;
}

std::string TWebGate::ClearedCookie(const TWebRequest& request) const {
  // Name and Path must match those in SessionCookie, or the browser would keep the old cookie
  // beside this one. Max-Age=0 makes it expire at once.
  std::string cookie = std::string(kCookieName) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
  if (request.Tls) cookie += "; Secure";
  return cookie;
}

}  // namespace kalmir
