// Where the app's own files live: BASE_DIR is the folder of the running
// executable (symlinks resolved), HTML_FILE the page inside it.
// Throws std::runtime_error when the executable's path cannot be read.
// USER_DATA_DIR is the app's folder in the platform's per-user data folder
// (on Windows %APPDATA%\Kartavel).
#pragma once

#include <filesystem>

namespace kartavel::shell {

std::filesystem::path base_dir();
std::filesystem::path html_file(const std::filesystem::path& base_dir);
// The app's own folder in the user's data folder (beside the page's storage):
// the instance lock and the paths the user chose for projects.
std::filesystem::path user_data_dir();
// Where the project paths chosen in dialogs are remembered.
std::filesystem::path known_projects_file(const std::filesystem::path& user_data_dir);
// Where the documents the app wrote are recorded (written/written.h).
std::filesystem::path written_documents_file(const std::filesystem::path& user_data_dir);
// Where the file dialogs' start folders are remembered (shell/dialog_folders.h).
std::filesystem::path dialog_folders_file(const std::filesystem::path& user_data_dir);

}  // namespace kartavel::shell
