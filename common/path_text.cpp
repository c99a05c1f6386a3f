#include "common/path_text.h"

#include "common/utf8.h"

namespace kartavel {

namespace {

constexpr char32_t BYTE_BASE = 0xEF80;  // U+EF80..U+EFFF stand for bytes 0x80..0xFF

bool stands_for_a_byte(char32_t cp) { return cp >= BYTE_BASE && cp <= BYTE_BASE + 0x7F; }

}  // namespace

std::string path_text(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    std::size_t end = i;
    const char32_t cp = utf8::next(path, end);
    if (cp != utf8::INVALID && !utf8::is_surrogate(cp) && !stands_for_a_byte(cp)) {
      text.append(path.substr(i, end - i));
      i = end;
      continue;
    }
    // A byte outside well-formed UTF-8, or one of a character in the
    // placeholder range: each byte of it stands alone.
    if (cp == utf8::INVALID || utf8::is_surrogate(cp)) end = i + 1;
    for (; i < end; ++i) utf8::append(text, BYTE_BASE + (static_cast<unsigned char>(path[i]) - 0x80));
  }
  return text;
}

std::string path_from_text(std::string_view text) {
  std::string path;
  path.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    const char32_t cp = utf8::next(text, end);
    if (stands_for_a_byte(cp)) {
      path += static_cast<char>(0x80 + (cp - BYTE_BASE));
    } else {
      path.append(text.substr(i, end - i));
    }
    i = end;
  }
  return path;
}

}  // namespace kartavel
