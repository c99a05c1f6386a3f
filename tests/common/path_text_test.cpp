#include "common/path_text.h"

#include <gtest/gtest.h>

#include <random>

namespace kartavel {
namespace {

// Well-formed UTF-8 without surrogates, as a JSON text for the page needs.
bool well_formed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::size_t n = b(i) < 0x80 ? 1 : b(i) >= 0xC2 && b(i) <= 0xDF ? 2 : b(i) >= 0xE0 && b(i) <= 0xEF ? 3
                  : b(i) >= 0xF0 && b(i) <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((b(i + k) & 0xC0) != 0x80) return false;
    if ((b(i) == 0xE0 && b(i + 1) < 0xA0) || (b(i) == 0xED && b(i + 1) > 0x9F) ||
        (b(i) == 0xF0 && b(i + 1) < 0x90) || (b(i) == 0xF4 && b(i + 1) > 0x8F))
      return false;
    i += n;
  }
  return true;
}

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

TEST(PathText, EveryByteStringComesBackTheSame) {
  std::mt19937 random(14);
  const std::string alphabet = "/a\x80\xBF\xC2\xD0\xE0\xEE\xEF\xED\xF0\xF4\xFF\xBE\x90";
  for (int round = 0; round < 20000; ++round) {
    std::string path(random() % 12, '\0');
    for (char& c : path) c = round % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(1 + random() % 255);
    const std::string text = path_text(path);
    ASSERT_TRUE(well_formed(text)) << round;
    ASSERT_EQ(path_from_text(text), path) << round;
  }
}

}  // namespace
}  // namespace kartavel
