// The login gate's parsers on any bytes: the Cookie header, an HTTP Basic Authorization
// header, a login form's body, an origin and a path to come back to. None may crash, read
// out of bounds or give more than its input holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/site/auth_parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kalmir::TWebRequest request;
  request.Method = "POST";
  request.Origin = "http://127.0.0.1:8080";
  request.Headers = {{"cookie", std::string(input)},
                     {"origin", std::string(input)},
                     {"authorization", std::string(input)}};
  request.RawPath = std::string(input);
  request.Path = std::string(input);
  request.Body = std::string(input);

  if (const auto cookie = kalmir::CookieValue(request, "kalmir_session")) {
    if (cookie->empty() || cookie->size() > size) std::abort();
  }
  if (const auto credentials = kalmir::ParseBasicAuthorization(input)) {
    if (credentials->User.size() + credentials->Password.size() > size) std::abort();
    if (credentials->User.find(':') != std::string::npos) std::abort();
  }
  for (const std::string_view name : {"user", "password", "next"}) {
    if (const auto field = kalmir::FormField(input, name); field && field->size() > size) {
      std::abort();
    }
  }
  if (const auto authority = kalmir::AuthorityOf(input)) {
    if (authority->empty() || authority->size() > size) std::abort();
  }
  (void)kalmir::IsOwnOrigin(request);
  request.Origin = std::string(input);
  (void)kalmir::ReachedByAddress(request);
  if (!kalmir::IsLocalPath(kalmir::ComeBackPath(request))) std::abort();
  return 0;
}
