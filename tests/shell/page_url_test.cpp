#include "shell/page_url.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kartavel::shell {
namespace {

TEST(FileUrl, PercentEncodesEverythingButPlainPathCharacters) {
  EXPECT_EQ(file_url("/opt/Kartavel Pro/Kartavel.html"), "file:///opt/Kartavel%20Pro/Kartavel.html");
  EXPECT_EQ(file_url("/home/Київ/#1?/Kartavel.html"),
            "file:///home/%D0%9A%D0%B8%D1%97%D0%B2/%231%3F/Kartavel.html");
  EXPECT_THROW(file_url("relative/Kartavel.html"), std::runtime_error);
}

TEST(FileUrl, ItsUrlIsThePageItself) {
  // The path holds a literal "%20", so encoding must escape the % itself for the URL to match its
  // own page.
  const std::string page = file_url("/home/Київ/#1 %20?/Kartavel.html");
  EXPECT_TRUE(is_page_url(page, page));
}

TEST(IsPageUrl, AcceptsOnlyTheSameLocalFile) {
  const std::string page = "file:///opt/app%20dir/Kartavel.html";
  struct Case {
    const char* candidate;
    bool same;
  };
  const Case cases[] = {
      {"file:///opt/app%20dir/Kartavel.html", true},
      {"file:///opt/app%20dir/Kartavel.html#section", true},
      {"file://localhost/opt/app%20dir/Kartavel.html", true},
      {"FILE:///opt/app%20dir/%4Bartavel.html", true},
      {"file:///opt/app%20dir/./x/../Kartavel.html", true},
      {"file:///opt/app%20dir/Kartavel.html.evil", false},
      {"file:///opt/app%20dir/Kartavel.html/", false},
      {"file:///opt/app%20dir/Kartavel.htm", false},
      {"file:///opt/app%20dir/kartavel.html", false},
      {"file:///opt/app%20dir/Kartavel.html?x=1", false},
      {"file://evil.example/opt/app%20dir/Kartavel.html", false},
      {"https://opt/app%20dir/Kartavel.html", false},
      {"about:blank", false},
      {"data:text/html,<p>", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"file:///opt/app%2fdir/Kartavel.html", false},
  };
  // The candidate is streamed into the message so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(is_page_url(c.candidate, page), c.same) << c.candidate;
}

}  // namespace
}  // namespace kartavel::shell
