/*
 * Holds the request parsers to tables of inputs and expected answers, with a loop that runs each
 * row of a table. Accepted forms stand beside near misses, so loosening a check turns some row
 * red. Requests are built by hand with just the fields the function under test reads or a little
 * more, and no server takes part. Absence is expected as std::nullopt, refusal as false.
 */
#include "web/site/auth_parsing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kalmir {
namespace {

TWebRequest Write(std::string ownOrigin, TWebHeaders headers) {
  TWebRequest request;
  request.Method = "POST";
  request.Path = "/api/fetch";
  request.Origin = std::move(ownOrigin);
  request.Headers = std::move(headers);
  return request;
}

TEST(AuthParsingTest, OwnOriginOnlyWhenOriginOrRefererNamesThePage) {
  // Own is the origin the request reached, Own_ the answer expected of IsOwnOrigin.
  struct TCase {
    const char* Own;
    TWebHeaders Headers;
    bool Own_;
  };
  const TCase cases[] = {
      {"http://127.0.0.1:8080", {{"origin", "http://127.0.0.1:8080"}}, true},
      {"http://127.0.0.1:8080", {{"origin", "HTTP://127.0.0.1:8080"}}, true},
      {"http://Kalmir.Home:8080", {{"origin", "http://kalmir.home:8080"}}, true},
      {"http://[::1]:8080", {{"origin", "http://[::1]:8080"}}, true},
      // Behind a proxy that ends TLS, the browser's scheme is not the server's.
      {"http://kalmir.home", {{"origin", "https://kalmir.home"}}, true},
      {"http://kalmir.home:80", {{"origin", "http://kalmir.home"}}, true},
      {"http://127.0.0.1:8080", {{"referer", "http://127.0.0.1:8080/book?q=1"}}, true},
      {"http://127.0.0.1:8080", {{"origin", "http://127.0.0.1:8081"}}, false},
      {"http://127.0.0.1:8080", {{"origin", "http://evil.example"}}, false},
      {"http://127.0.0.1:8080", {{"origin", "null"}}, false},
      {"http://127.0.0.1:8080", {{"origin", ""}}, false},
      {"http://127.0.0.1:8080", {{"origin", "http://user@127.0.0.1:8080"}}, false},
      {"http://127.0.0.1:8080", {{"origin", "ftp://127.0.0.1:8080"}}, false},
      {"http://127.0.0.1:8080", {{"referer", "http://127.0.0.1:8080.evil.example/"}}, false},
      {"http://127.0.0.1:8080", {{"referer", "/book"}}, false},
      // The Origin decides when there is one, whatever the Referer says.
      {"http://127.0.0.1:8080",
       {{"origin", "http://evil.example"}, {"referer", "http://127.0.0.1:8080/"}},
       false},
      {"http://127.0.0.1:8080", {}, false},
      {"", {{"origin", "http://127.0.0.1:8080"}}, false},
  };
  for (const auto& c : cases) {
    const TWebRequest request = Write(c.Own, c.Headers);
    // The row without headers has no element 0 to show.
    const std::string shown = c.Headers.empty() ? "none" : c.Headers[0].second;
    EXPECT_EQ(IsOwnOrigin(request), c.Own_) << c.Own << " / " << shown;
  }
}

TEST(AuthParsingTest, PageReachedByAddressOrLocalhostOnly) {
  // Names that merely begin with an address or with "localhost" must fail, since the whole host
  // has to parse or match. "[evil]" has the brackets but no IPv6 address in them. The empty origin
  // passes because these requests have no Host header.
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://localhost:8080", true},
      {"http://LOCALHOST", true},
      {"http://[::1]:8080", true},
      {"http://192.168.1.5:80", true},
      {"", true},
      {"http://evil.example:8080", false},
      {"http://localhost.evil.example", false},
      {"http://127.0.0.1.nip.io:8080", false},
      {"http://[evil]:8080", false},
  };
  for (const auto& [origin, expected] : cases) {
    TWebRequest request;
    request.Origin = origin;
    EXPECT_EQ(ReachedByAddress(request), expected) << origin;
  }
  // A Host the server could make no origin of is no address either.
  TWebRequest unreadable;
  // Origin stays empty while Host is present; that one difference from the empty row above turns
  // the answer to false.
  unreadable.Headers = {{"host", "evil.example/x"}};
  EXPECT_FALSE(ReachedByAddress(unreadable));
}

TEST(AuthParsingTest, BasicCredentials) {
  struct TCase {
    const char* Header;
    std::optional<std::pair<std::string, std::string>> Expected;
  };
  // The refused rows fail at different stages: the scheme, the base64, the control characters, the
  // ':'. An empty user name or an empty password is accepted as long as the ':' is there.
  const TCase cases[] = {
      {"Basic YWxpY2U6c2VjcmV0", std::pair<std::string, std::string>{"alice", "secret"}},
      {"basic   YWxpY2U6c2VjcmV0  ", std::pair<std::string, std::string>{"alice", "secret"}},
      // The password may hold a ':' of its own; the name ends at the first.
      {"Basic YWxpY2U6YTpi", std::pair<std::string, std::string>{"alice", "a:b"}},
      {"Basic OnNlY3JldA==", std::pair<std::string, std::string>{"", "secret"}},
      {"Basic YWxpY2U6", std::pair<std::string, std::string>{"alice", ""}},
      {"Basic YWxpY2U", std::nullopt},           // no ':'
      {"Basic YWxp!2U6c2VjcmV0", std::nullopt},  // not base64
      {"Basic Y", std::nullopt},                 // a cut-off group
      {"Basic YWxpY2UKOng=", std::nullopt},      // "alice\n:x": a control byte
      {"Bearer YWxpY2U6c2VjcmV0", std::nullopt},
      {"Basic", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseBasicAuthorization(c.Header);
    // ASSERT rather than EXPECT: c.Expected is read below whenever parsed holds a value, so the
    // two must agree on that first.
    ASSERT_EQ(parsed.has_value(), c.Expected.has_value()) << c.Header;
    if (parsed) {
      EXPECT_EQ(parsed->User, c.Expected->first) << c.Header;
      EXPECT_EQ(parsed->Password, c.Expected->second) << c.Header;
    }
  }
}

TEST(AuthParsingTest, CookieOfTheGivenNameInAnyCookieHeader) {
  struct TCase {
    TWebHeaders Headers;
    std::optional<std::string> Expected;
  };
  // The name must match whole, so "xkalmir_session" is no hit. An empty value and a name without
  // '=' both count as absent, and a second Cookie header is searched when the first lacks the
  // name.
  const TCase cases[] = {
      {{{"cookie", "kalmir_session=abc"}}, "abc"},
      {{{"cookie", "theme=dark; kalmir_session=abc; x=y"}}, "abc"},
      {{{"cookie", "kalmir_session=\"abc\""}}, "abc"},
      {{{"cookie", "xkalmir_session=abc"}}, std::nullopt},
      {{{"cookie", "kalmir_session="}}, std::nullopt},
      {{{"cookie", "kalmir_session"}}, std::nullopt},
      {{{"cookie", "a=b"}, {"cookie", "kalmir_session=second"}}, "second"},
      {{{"cookie", "kalmir_session=first; kalmir_session=second"}}, "first"},
      {{{"set-cookie", "kalmir_session=abc"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    TWebRequest request;
    request.Headers = c.Headers;
    EXPECT_EQ(CookieValue(request, "kalmir_session"), c.Expected);
  }
}

TEST(AuthParsingTest, FormFields) {
  struct TCase {
    const char* Body;
    const char* Name;
    std::optional<std::string> Expected;
  };
  // In "50%+off%zz%4" the '+' becomes a space while each '%' without two hex digits stays, giving
  // "50% off%zz%4". "us%65r" matches only once the name is decoded, and "username" shows that a
  // shared prefix is not enough.
  const TCase cases[] = {
      {"user=alice&password=s3cret", "password", "s3cret"},
      {"user=a+b&password=x", "user", "a b"},
      {"password=%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C", "password", "пароль"},
      {"password=100%25+sure", "password", "100% sure"},
      {"password=50%+off%zz%4", "password", "50% off%zz%4"},
      {"next=%2Fbook%3Fq%3D1", "next", "/book?q=1"},
      {"user=a&user=b", "user", "a"},
      {"user", "user", ""},
      {"us%65r=alice", "user", "alice"},
      {"username=alice", "user", std::nullopt},
      {"", "user", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormField(c.Body, c.Name), c.Expected) << c.Body;
  }
}

TEST(AuthParsingTest, LocalPathsOnlyToComeBackTo) {
  // The last row holds raw UTF-8 bytes and fails, though the same two bytes percent-encoded in the
  // second row pass.
  const std::pair<const char*, bool> cases[] = {
      {"/", true},
      {"/book?q=%D0%B8", true},
      {"/number/1234567", true},
      {"//evil.example", false},
      {"/\\evil.example", false},
      {"http://evil.example", false},
      {"", false},
      {"book", false},
      {"/a b", false},
      {"/a\nLocation: x", false},
      {"/\xD0\xB8", false},
  };
  for (const auto& [next, expected] : cases) EXPECT_EQ(IsLocalPath(next), expected) << next;

  TWebRequest request;
  request.Path = "/book";
  request.RawPath = "/book";
  // RawPath has no '?', so the query is appended from here: the letter becomes its two bytes
  // %D0%B8, and the '&' becomes %26 so that it cannot split the value.
  request.Query = {{"q", "и&x"}};
  EXPECT_EQ(ComeBackPath(request), "/book?q=%D0%B8%26x");
  // Begins with '/', so it is taken as it stands, and the closing IsLocalPath check turns it into
  // "/".
  request.RawPath = "//evil.example";
  request.Query.clear();
  EXPECT_EQ(ComeBackPath(request), "/");
}

}  // namespace
}  // namespace kalmir
