#include "shell/app_paths.h"

#include <stdexcept>
#include <system_error>

namespace kartavel::shell {

namespace {
const char* const HTML_FILE_NAME = "Kartavel.html";
}

std::filesystem::path base_dir() {
  // The kernel's own record of the executable: absolute and independent of
  // the working folder and of the locale, unlike argv[0].
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot locate the executable: " + error.message());
  return exe.parent_path();
}

std::filesystem::path html_file(const std::filesystem::path& base_dir) {
  return base_dir / HTML_FILE_NAME;
}

}  // namespace kartavel::shell
