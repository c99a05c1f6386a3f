// Where the app's own files live: BASE_DIR is the folder of the running
// executable (symlinks resolved), HTML_FILE the page inside it.
// Throws std::runtime_error when the executable's path cannot be read.
#pragma once

#include <filesystem>

namespace kartavel::shell {

std::filesystem::path base_dir();
std::filesystem::path html_file(const std::filesystem::path& base_dir);

}  // namespace kartavel::shell
