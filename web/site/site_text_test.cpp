/*
 * Checks the conversions of site_text at their edges: markup, control bytes, broken UTF-8,
 * hostile-looking numbers, odd forms and out-of-range integers. The URL test plays the server's
 * part by decoding the %XX itself, so it covers the whole way there and back. The last test is
 * about the ETag of the phone book's bytes.
 */
#include "web/site/site_text.h"

#include <gtest/gtest.h>

#include "text/cp866.h"
#include "web/site/book_store.h"

namespace kalmir {
namespace {

TEST(SiteText, StoredTextsForThePage) {
  // In cp866 0xFF is the no-break space and 0xF0 is Ё, so both must show as characters, not as
  // control bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"<script>", "&lt;script&gt;"},
      {"a&b", "a&amp;b"},
      {"\"'", "&quot;&#39;"},
      {"a\x01\x1b[2Jb\x7f", "a  [2Jb "},
      {text::Cp866FromUtf8("Иван Ёлкин"), "Иван Ёлкин"},
      {"\xff\xf0", "\u00a0Ё"},
  };
  for (const auto& [cp866, html] : cases) EXPECT_EQ(HtmlCp866(cp866), html) << cp866;
  // 0xC3 opens a two-byte sequence that "(" cannot finish, so it becomes U+FFFD (EF BF BD) and "("
  // stays.
  EXPECT_EQ(Html("\xc3("), "\xef\xbf\xbd(");  // broken UTF-8 never reaches the page
}

TEST(SiteText, NumbersInUrlsComeBackAsTheSameBytes) {
  // "%41" has to travel as "%2541"; if its percent sign were left alone, decoding would turn it
  // into "A".
  for (const std::string number : {"1234567", "12-4 P", "1/../..", "%41", "\x01\xa0?&#", ""}) {
    const std::string url = NumberInUrl(number);
    EXPECT_EQ(url.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos);
    // The server decodes the path; the site reads the UTF-8 back into cp866.
    std::string decoded;
    for (std::size_t i = 0; i < url.size(); ++i) {
      if (url[i] == '%') {
        decoded += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += url[i];
      }
    }
    EXPECT_EQ(Cp866FromUrl(decoded), number);
  }
  // The euro sign is valid UTF-8 that cp866 lacks; the next case is a sequence cut short.
  EXPECT_EQ(Cp866FromUrl("€"), std::nullopt);
  EXPECT_EQ(Cp866FromUrl("\xc3"), std::nullopt);
}

TEST(SiteText, FormsAndWholeNumbers) {
  const TWebHeaders form = ParseForm("a=1&b=x+y%26z&&c&d=%zz&a=2");
  // The empty piece in "&&" makes no pair, while "c" without "=" does and a repeated "a" is kept.
  ASSERT_EQ(form.size(), 5u);
  EXPECT_EQ(*FormValue(form, "a"), "1");
  EXPECT_EQ(*FormValue(form, "b"), "x y&z");
  EXPECT_EQ(*FormValue(form, "c"), "");
  EXPECT_EQ(*FormValue(form, "d"), "%zz");
  EXPECT_EQ(FormValue(form, "e"), nullptr);
  // Empty pieces do not use up the limit of 64, so the pair after them is still read.
  EXPECT_EQ(ParseForm(std::string(1000, '&') + "a=1", 64).size(), 1u);
  EXPECT_EQ(ParseWhole("42", 0, 100), 42);
  for (const std::string bad : {"", "-1", "+1", " 1", "1x", "101", "99999999999999999999"})
    EXPECT_EQ(ParseWhole(bad, 0, 100), std::nullopt) << bad;
}

TEST(SiteText, FoldingTakesBothAlphabets) {
  EXPECT_EQ(FoldCp866(text::Cp866FromUtf8("АБВ ЖЗ Ё ПРЯ abc XYZ")),
            text::Cp866FromUtf8("абв жз ё пря abc xyz"));
}

TEST(BookStore, TheETagFollowsTheBytes) {
  const std::string a(96, 'a');
  EXPECT_EQ(BookETag(a), BookETag(std::string(96, 'a')));
  EXPECT_NE(BookETag(a), BookETag(std::string(96, 'b')));
  EXPECT_NE(BookETag(a), BookETag(a + "a"));
  EXPECT_EQ(BookETag(a).front(), '"');
  EXPECT_EQ(BookETag(a).back(), '"');
}

}  // namespace
}  // namespace kalmir
