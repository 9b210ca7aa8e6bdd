#include "web/http/http_parts.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace kalmir::http {
namespace {

TEST(HttpParts, PercentDecodingKeepsBrokenEscapes) {
  struct TCase {
    const char* In;
    bool Plus;
    std::string Out;
  };
  const TCase cases[] = {
      {"/number/12%2034", false, "/number/12 34"},
      {"a+b", false, "a+b"},
      {"a+b", true, "a b"},
      {"%D0%97", false, "\xD0\x97"},
      {"%zz%4", false, "%zz%4"},
      {"100%", false, "100%"},
      {"%00x", false, std::string("\0x", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.In, c.Plus), c.Out) << c.In;
}

TEST(HttpParts, QueryPairsInOrder) {
  EXPECT_EQ(ParseQuery("q=a+b&&mask=1-%2D&q=2&flag&=v"),
            (TWebHeaders{{"q", "a b"}, {"mask", "1--"}, {"q", "2"}, {"flag", ""}, {"", "v"}}));
  EXPECT_TRUE(ParseQuery("").empty());
}

TEST(HttpParts, OriginAsBrowsersWriteIt) {
  struct TCase {
    const char* Host;  // nullptr: no Host header
    bool Tls;
    const char* Origin;
  };
  const TCase cases[] = {
      {"127.0.0.1:8080", false, "http://127.0.0.1:8080"},
      {"Kalmir.Home:8080", true, "https://kalmir.home:8080"},
      {"kalmir.home:80", false, "http://kalmir.home"},
      {"kalmir.home:443", true, "https://kalmir.home"},
      {"kalmir.home:443", false, "http://kalmir.home:443"},
      {"[::1]:8080", false, "http://[::1]:8080"},
      {"[::1]", false, "http://[::1]"},
      {"evil.example/x", false, ""},
      {"a b", false, ""},
      {"", false, ""},
      {nullptr, false, ""},
  };
  for (const auto& c : cases) {
    const std::string host = c.Host != nullptr ? c.Host : "";
    EXPECT_EQ(OriginFor(c.Host != nullptr ? &host : nullptr, c.Tls), c.Origin) << host;
  }
}

TEST(HttpParts, GzipTakenUnlessWeighedZero) {
  struct TCase {
    const char* Accept;
    bool Gzip;
  };
  const TCase cases[] = {
      {"gzip, deflate, br", true},
      {"GZIP", true},
      {"br;q=1.0, gzip;q=0.8", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"*", true},
      {"deflate, br", false},
      {"", false},
      {"identity", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceptsGzip(c.Accept), c.Gzip) << c.Accept;
}

TEST(HttpParts, CompressibleTypes) {
  for (const char* type : {"text/html; charset=utf-8", "text/css", "application/json",
                           "application/javascript", "image/svg+xml", "text/event-stream"}) {
    EXPECT_TRUE(Compressible(type)) << type;
  }
  for (const char* type : {"image/png", "application/octet-stream", "", "application/gzip"}) {
    EXPECT_FALSE(Compressible(type)) << type;
  }
}

TEST(HttpParts, GzipRoundTrips) {
  const std::string body(10000, 'x');
  const std::string packed = Gzip(body);
  ASSERT_FALSE(packed.empty());
  EXPECT_LT(packed.size(), body.size() / 10);
  std::string back(body.size() + 1, '\0');
  z_stream zs{};
  ASSERT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = reinterpret_cast<Bytef*>(back.data());
  zs.avail_out = static_cast<uInt>(back.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  back.resize(zs.total_out);
  inflateEnd(&zs);
  EXPECT_EQ(back, body);
}

TEST(HttpParts, ValidatorsComparedWeakly) {
  const std::string tag = BodyEtag("abc");
  EXPECT_EQ(tag.size(), 20u);
  EXPECT_TRUE(tag.starts_with("W/\""));
  EXPECT_NE(tag, BodyEtag("abd"));
  struct TCase {
    const char* IfNoneMatch;
    const char* Etag;
    bool Hit;
  };
  const TCase cases[] = {
      {"\"v1\"", "\"v1\"", true},
      {"W/\"v1\"", "\"v1\"", true},
      {"\"v0\", W/\"v1\"", "W/\"v1\"", true},
      {"\"v2\"", "\"v1\"", false},
      {"*", "\"v1\"", true},
      {"", "\"v1\"", false},
      {"\"v1\"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoneMatchHits(c.IfNoneMatch, c.Etag), c.Hit) << c.IfNoneMatch << " " << c.Etag;
  }
}

}  // namespace
}  // namespace kalmir::http
