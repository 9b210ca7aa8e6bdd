/*
 * Checks the page builders by searching the strings they return: first that hostile text comes out
 * escaped in HTML and JSON, then that the form ties its labels, error and focus to the right
 * fields.
 */
#include "web/site/login_page.h"

#include <gtest/gtest.h>

#include <string>

#include "text/markup.h"

namespace kalmir {
namespace {

TEST(LoginPageTest, EveryTextFromOutsideIsEscaped) {
  // The leading quote and bracket would break out of an attribute value, and the tag after them
  // would open in plain text, so one string tries both kinds of place.
  const std::string hostile = "\"><script>alert('x')</script>&";
  const std::string pages[] = {
      LoginPageHtml("/" + hostile, hostile, hostile),
      GateMessagePageHtml(hostile, hostile),
  };
  for (const auto& page : pages) {
    // One unescaped copy in any place is enough to fail this; the next check needs only one
    // escaped copy.
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;"), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"/static/kalmir.css\">"),
              std::string::npos);
    EXPECT_NE(page.find("<html lang=\"ru\">"), std::string::npos);
  }
  EXPECT_EQ(text::Markup("a\xFF"), "a\xEF\xBF\xBD");  // broken UTF-8 as U+FFFD
  // JSON escapes the quote and the newline and leaves the angle bracket as it is.
  EXPECT_EQ(ErrorJson("\"<\n"), "{\"error\": \"\\\"<\\n\"}");
}

TEST(LoginPageTest, TheFormLabelsItsFieldsAndPointsAtItsError) {
  const std::string fresh = LoginPageHtml("/", "", "");
  EXPECT_NE(fresh.find("<label for=\"user\">Имя</label>"), std::string::npos);
  EXPECT_NE(fresh.find("<label for=\"password\">Пароль</label>"), std::string::npos);
  EXPECT_NE(fresh.find("action=\"/login\""), std::string::npos);
  EXPECT_NE(fresh.find("name=\"next\" value=\"/\""), std::string::npos);
  EXPECT_EQ(fresh.find("role=\"alert\""), std::string::npos);

  const std::string failed = LoginPageHtml("/book", "alice", std::string(kWrongLoginText));
  EXPECT_NE(failed.find("id=\"login-error\" role=\"alert\">Неверное имя или пароль."),
            std::string::npos);
  EXPECT_NE(failed.find("aria-describedby=\"login-error\""), std::string::npos);
  EXPECT_NE(failed.find("value=\"alice\""), std::string::npos);
  // The password is never written back; the name is, and the password field takes the focus.
  EXPECT_NE(failed.find("autocomplete=\"current-password\" required aria-invalid=\"true\" "
                        "aria-describedby=\"login-error\" autofocus"),
            std::string::npos);
}

}  // namespace
}  // namespace kalmir
