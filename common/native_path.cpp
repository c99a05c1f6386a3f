/*
 * Converts between UTF-8 text and fs::path. Windows builds go through char8_t so that fs::path
 * decodes the UTF-8 into its UTF-16, while elsewhere the bytes pass through unchanged.
 */
#include "common/native_path.h"

namespace kartavel {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
#else
fs::path path_from_utf8(std::string_view text) { return fs::path(std::string(text)); }

std::string utf8_of(const fs::path& path) { return path.string(); }
#endif

}  // namespace kartavel
