#include "web/http/http_parts.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace kalmir::http {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Opaque(std::string_view tag) {
  tag = Trimmed(tag);
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

TWebHeaders ParseQuery(std::string_view query, std::size_t mostPairs) {
  TWebHeaders pairs;
  while (!query.empty() && pairs.size() < mostPairs) {
    const auto end = query.find('&');
    const std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(PercentDecode(piece, true), std::string());
    } else {
      pairs.emplace_back(PercentDecode(piece.substr(0, equals), true),
                         PercentDecode(piece.substr(equals + 1), true));
    }
  }
  return pairs;
}

std::string OriginFor(const std::string* host, bool tls) {
  if (host == nullptr || host->empty() || host->size() > 255) return {};
  for (char c : *host) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return {};
  }
  std::string name = Lower(*host);
  // The port is what follows the last colon outside an IPv6 address's brackets.
  const auto colon = name.rfind(':');
  const auto bracket = name.rfind(']');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    const std::string_view port = std::string_view(name).substr(colon + 1);
    if (port.empty() || (tls ? port == "443" : port == "80")) name.erase(colon);
  }
  return (tls ? "https://" : "http://") + name;
}

bool AcceptsGzip(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const auto end = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, end);
    acceptEncoding =
        end == std::string_view::npos ? std::string_view() : acceptEncoding.substr(end + 1);
    const auto semicolon = item.find(';');
    const std::string coding = Lower(Trimmed(item.substr(0, semicolon)));
    if (coding != "gzip" && coding != "x-gzip" && coding != "*") continue;
    if (semicolon == std::string_view::npos) return true;
    std::string param = Lower(Trimmed(item.substr(semicolon + 1)));
    param.erase(std::remove_if(param.begin(), param.end(), [](char c) { return c == ' '; }),
                param.end());
    if (!param.starts_with("q=")) return true;
    // q=0, q=0.0, q=0.000 refuse; any other weight takes it.
    return param.find_first_not_of("0.", 2) != std::string::npos;
  }
  return false;
}

bool Compressible(std::string_view contentType) {
  const std::string type = Lower(Trimmed(contentType.substr(0, contentType.find(';'))));
  return type.starts_with("text/") || type == "application/json" ||
         type == "application/javascript" || type == "image/svg+xml" ||
         type == "application/manifest+json" || type.ends_with("+json");
}

std::string Gzip(std::string_view body) {
  z_stream zs{};
  // 15 + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&zs, body.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&zs, Z_FINISH);
  const std::size_t written = zs.total_out;
  deflateEnd(&zs);
  if (result != Z_STREAM_END) return {};
  out.resize(written);
  return out;
}

std::string BodyEtag(std::string_view body) {
  // FNV-1a over the bytes: a validator, not a defence, so a fast hash will do.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : body) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[32];
  std::snprintf(text, sizeof text, "W/\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

bool NoneMatchHits(std::string_view ifNoneMatch, std::string_view etag) {
  if (Trimmed(ifNoneMatch) == "*") return !etag.empty();
  const std::string_view mine = Opaque(etag);
  while (!ifNoneMatch.empty()) {
    const auto end = ifNoneMatch.find(',');
    const std::string_view tag = ifNoneMatch.substr(0, end);
    ifNoneMatch = end == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(end + 1);
    if (!mine.empty() && Opaque(tag) == mine) return true;
  }
  return false;
}

}  // namespace kalmir::http
