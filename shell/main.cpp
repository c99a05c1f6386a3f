// Kartavel Pro's entry: finds its own folder, makes the page's API and
// shows the page (shell/host.h) until the planner is done.
#include "shell/app_paths.h"
#include "shell/file_dialog.h"
#include "shell/host.h"
#include "shell/open_file.h"
#include "shell/page_api.h"
#include "shell/project_dialogs.h"
#include "shell/single_instance.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

int main() {
  std::filesystem::path BASE_DIR, USER_DATA_DIR;
  try {
    BASE_DIR = kartavel::shell::base_dir();
    USER_DATA_DIR = kartavel::shell::user_data_dir();
  } catch (const std::exception& e) {
    std::cerr << "Kartavel Pro cannot start: " << e.what() << '\n';
    return 1;
  }
  // A second start shows the running page instead of opening another one
  // on the same drafts.
  const auto instance = kartavel::shell::SingleInstance::acquire(USER_DATA_DIR);
  if (!instance) return 0;
  kartavel::shell::PageAPI api(
      BASE_DIR, kartavel::shell::choose_layer_files,
      [](const std::string& path, kartavel::shell::OpenFailed failed) {
        kartavel::shell::open_file(path, std::move(failed));
      },
      kartavel::shell::project_dialogs(), kartavel::shell::known_projects_file(USER_DATA_DIR),
      kartavel::shell::inspection_dialogs(), kartavel::shell::platform_operations(USER_DATA_DIR));
  return kartavel::shell::run_page(BASE_DIR, api, *instance);
}
