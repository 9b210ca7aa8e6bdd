/*
 * Finds request headers and query values by a linear, case-sensitive scan; the first match wins,
 * and the pointer returned lasts only while the request's list is unchanged.
 */
#include "web/http/web_site.h"

namespace kalmir {

namespace {

const std::string* FirstOf(const TWebHeaders& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace

const std::string* TWebRequest::Header(std::string_view lowerName) const {
  return FirstOf(Headers, lowerName);
}

const std::string* TWebRequest::QueryValue(std::string_view name) const {
  return FirstOf(Query, name);
}

}  // namespace kalmir
