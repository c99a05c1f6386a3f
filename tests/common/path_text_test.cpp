/*
 * Tests path_text and path_from_text, which turn a path's raw bytes into valid UTF-8 and back.
 * Valid UTF-8 stays as it is. Every other byte becomes U+EF00 plus that byte, for example 0xCF
 * becomes U+EFCF. Valid encodings of U+EF80 to U+EFFF are also split byte by byte, so the reverse
 * step can never confuse them with an escaped byte.
 */
#include "common/path_text.h"

#include "common/utf8.h"

#include <gtest/gtest.h>

#include <random>

namespace kartavel {
namespace {

TEST(PathText, UnicodePathsAreThemselvesOtherBytesStandForThemselves) {
  const struct {
    std::string path, text;
  } cases[] = {
      {"/home/u/Проєкт 1/😀", "/home/u/Проєкт 1/😀"},
      {"/srv/\xCF\xF0\xEE\xE5\xEA\xF2", "/srv/\uEFCF\uEFF0\uEFEE\uEFE5\uEFEA\uEFF2"},  // "Проект" in CP1251
      {"\xEE\xBE\x80", "\uEFEE\uEFBE\uEF80"},          // U+EF80 itself, byte by byte
      {"\xEE\xBD\xBF", "\uEF7F"},                       // U+EF7F, just below the range: itself
      {"a\xD0", "a\uEFD0"},                             // a sequence cut short
      {"\xC0\x80", "\uEFC0\uEF80"},                     // overlong NUL
      {"\xED\xA0\x80", "\uEFED\uEFA0\uEF80"},           // an encoded surrogate
      {"\xF4\x90\x80\x80", "\uEFF4\uEF90\uEF80\uEF80"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(path_text(c.path), c.text);
    EXPECT_EQ(path_from_text(c.text), c.path);
  }
}

// Odd rounds draw bytes from a list of lead, continuation and boundary bytes. Even rounds use any
// byte except NUL. Lengths run from 0 to 11.
TEST(PathText, EveryByteStringComesBackTheSame) {
  std::mt19937 random(14);
  const std::string alphabet = "/a\x80\xBF\xC2\xD0\xE0\xEE\xEF\xED\xF0\xF4\xFF\xBE\x90";
  for (int round = 0; round < 20000; ++round) {
    std::string path(random() % 12, '\0');
    for (char& c : path) c = round % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(1 + random() % 255);
    const std::string text = path_text(path);
    // Every output must be valid UTF-8 and must give back exactly the original bytes.
    ASSERT_TRUE(utf8::is_valid(text)) << round;
    ASSERT_EQ(path_from_text(text), path) << round;
  }
}

}  // namespace
}  // namespace kartavel
