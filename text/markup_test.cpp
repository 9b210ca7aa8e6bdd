#include "text/markup.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(MarkupTest, EveryCharacterThatEndsTextOrAnAttributeIsAReference) {
  struct TCase {
    const char* In;
    const char* Out;
  } cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a=\"b\" & c", "a=&quot;b&quot; &amp; c"},
      {"&amp;", "&amp;amp;"},  // escaped again, never taken as a reference
      {"Иванов", "Иванов"},
      {"a\xFF", "a\xEF\xBF\xBD"},  // broken UTF-8 as U+FFFD
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Markup(c.In), c.Out) << c.In;
  std::string out = "<p>";
  AppendMarkup(out, "1<2");
  EXPECT_EQ(out, "<p>1&lt;2");
}

}  // namespace
}  // namespace text
