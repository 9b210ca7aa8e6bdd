// libFuzzer target for what the site parses of a request: the query of the calls (its
// parameters, as the server hands them over decoded), form bodies, the book's JSON body, and
// the numbers of URLs. None of them may crash, and what they accept must read back sanely.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/http/web_site.h"
#include "web/site/call_query.h"
#include "web/site/site_json.h"
#include "web/site/site_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  using namespace kalmir;

  // A form body, and its pairs as the query of the calls.
  const TWebHeaders form = ParseForm(input);
  TWebRequest request;
  request.Query = form;
  if (auto query = ParseCallQuery(request)) {
    const TCallQuery& q = query.Value();
    if (q.Limit < 1 || q.Limit > kMostCallsPerPage) __builtin_trap();
    if (q.Mask.size() > 7) __builtin_trap();
    TNamedNumbers named;
    (void)CallFits(q, MakeCallRecord(input.substr(0, 7), "1", "05. 3", "10:15"),
                   TLocalDate{2025, 6, 1}, named);
  }

  if (const auto put = ParseBookPut(input); !put && put.Error().Message.empty()) __builtin_trap();

  // A number from a URL goes back into a URL as the same bytes.
  if (const auto number = Cp866FromUrl(input)) {
    const std::string url = NumberInUrl(*number);
    if (url.find_first_of("/?#&<>\"' ") != std::string::npos) __builtin_trap();
  }
  const std::string html = Html(input);
  if (html.find_first_of("<>\"'") != std::string::npos) __builtin_trap();
  return 0;
}
