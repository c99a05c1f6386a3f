// Paths and the UTF-8 text the program speaks everywhere else. On POSIX
// systems a path's bytes are the text; on Windows paths are UTF-16 and a
// narrow fs::path would go through the ANSI code page, losing Cyrillic.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kartavel {

std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace kartavel
