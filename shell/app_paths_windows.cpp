// Windows: BASE_DIR is the folder of the running kartavel.exe; the user's
// data folder is %APPDATA%\Kartavel (the roaming application data).
#include "shell/app_paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>

namespace kartavel::shell {

namespace {
const wchar_t* const HTML_FILE_NAME = L"Kartavel.html";
const wchar_t* const USER_FOLDER_NAME = L"Kartavel";
const wchar_t* const KNOWN_PROJECTS_NAME = L"known-projects.json";
}  // namespace

std::filesystem::path base_dir() {
  // Long paths too: grow the buffer until the whole name fits.
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0) throw std::runtime_error("cannot locate the executable");
    if (length < exe.size()) {
      exe.resize(length);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  return std::filesystem::path(exe).parent_path();
}

std::filesystem::path html_file(const std::filesystem::path& base_dir) { return base_dir / HTML_FILE_NAME; }

std::filesystem::path user_data_dir() {
  PWSTR folder = nullptr;
  std::filesystem::path data;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder))) data = folder;
  CoTaskMemFree(folder);
  if (data.empty()) throw std::runtime_error("cannot find the user's application data folder");
  return data / USER_FOLDER_NAME;
}

std::filesystem::path known_projects_file(const std::filesystem::path& user_data_dir) {
  return user_data_dir / KNOWN_PROJECTS_NAME;
}

}  // namespace kartavel::shell
