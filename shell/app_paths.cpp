#include "shell/app_paths.h"

#include <glib.h>

#include <stdexcept>
#include <system_error>

namespace kartavel::shell {

namespace {
const char* const HTML_FILE_NAME = "Kartavel.html";
// The program name the page's storage is kept under, too.
const char* const USER_FOLDER_NAME = "kartavel";
const char* const KNOWN_PROJECTS_NAME = "known-projects.json";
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

std::filesystem::path user_data_dir() {
  return std::filesystem::path(g_get_user_data_dir()) / USER_FOLDER_NAME;
}

std::filesystem::path known_projects_file(const std::filesystem::path& user_data_dir) {
  return user_data_dir / KNOWN_PROJECTS_NAME;
}

}  // namespace kartavel::shell
