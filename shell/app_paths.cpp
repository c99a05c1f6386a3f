#include "shell/app_paths.h"

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <glib.h>
#endif

#include <stdexcept>
#include <string>
#include <system_error>

namespace kartavel::shell {

namespace {
const char* const HTML_FILE_NAME = "Kartavel.html";
const char* const KNOWN_PROJECTS_NAME = "known-projects.json";
const char* const WRITTEN_DOCUMENTS_NAME = "written-documents.json";
const char* const DIALOG_FOLDERS_NAME = "dialog-folders.json";
#ifdef _WIN32
const wchar_t* const USER_FOLDER_NAME = L"Kartavel";
#else
// The program name the page's storage is kept under, too.
const char* const USER_FOLDER_NAME = "kartavel";
#endif
}  // namespace

#ifdef _WIN32
std::filesystem::path base_dir() {
  // Long paths too: the buffer grows until the whole name fits.
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0) throw std::runtime_error("cannot locate the executable");
    if (length < exe.size()) {
      exe.resize(length);
      return std::filesystem::path(exe).parent_path();
    }
    exe.resize(exe.size() * 2);
  }
}

// The roaming application data: %APPDATA%\Kartavel.
std::filesystem::path user_data_dir() {
  PWSTR folder = nullptr;
  std::filesystem::path data;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder))) data = folder;
  CoTaskMemFree(folder);
  if (data.empty()) throw std::runtime_error("cannot find the user's application data folder");
  return data / USER_FOLDER_NAME;
}
#else
std::filesystem::path base_dir() {
  // The kernel's own record of the executable: absolute and independent of
  // the working folder and of the locale, unlike argv[0].
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot locate the executable: " + error.message());
  return exe.parent_path();
}

std::filesystem::path user_data_dir() {
  return std::filesystem::path(g_get_user_data_dir()) / USER_FOLDER_NAME;
}
#endif

std::filesystem::path html_file(const std::filesystem::path& base_dir) {
  return base_dir / HTML_FILE_NAME;
}

std::filesystem::path known_projects_file(const std::filesystem::path& user_data_dir) {
  return user_data_dir / KNOWN_PROJECTS_NAME;
}

std::filesystem::path written_documents_file(const std::filesystem::path& user_data_dir) {
  return user_data_dir / WRITTEN_DOCUMENTS_NAME;
}

std::filesystem::path dialog_folders_file(const std::filesystem::path& user_data_dir) {
  return user_data_dir / DIALOG_FOLDERS_NAME;
}

}  // namespace kartavel::shell
