// The Windows backend of run_page: no web engine can be had there, so the
// page is served from 127.0.0.1 (shell/local_server.h) and shown by the
// browser: Edge as an app window when installed, else the default browser.
#include "shell/host.h"

#include "common/native_path.h"
#include "drafts/store_operations.h"
#include "shell/local_server.h"

#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <exception>
#include <filesystem>
#include <string>

namespace kartavel::shell {

namespace {

namespace fs = std::filesystem;

const wchar_t* const EDGE_APP_PATH = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
const wchar_t* const WINDOW_SIZE = L"--window-size=1200,800";
// In the user's data folder; the store keeps nothing else there.
const wchar_t* const DRAFTS_FOLDER = L"drafts";

fs::path _registered_edge(HKEY root) {
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path;
  if (RegGetValueW(root, EDGE_APP_PATH, nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS) return {};
  return path;
}

fs::path _known_folder(const KNOWNFOLDERID& id) {
  PWSTR folder = nullptr;
  fs::path found;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder))) found = folder;
  CoTaskMemFree(folder);
  return found;
}

// Edge's program: where the system registers it, else where it installs.
fs::path _edge() {
  std::error_code error;
  for (const fs::path& candidate :
       {_registered_edge(HKEY_CURRENT_USER), _registered_edge(HKEY_LOCAL_MACHINE),
        _known_folder(FOLDERID_ProgramFilesX86) / L"Microsoft\\Edge\\Application\\msedge.exe",
        _known_folder(FOLDERID_ProgramFiles) / L"Microsoft\\Edge\\Application\\msedge.exe"})
    if (candidate.is_absolute() && fs::is_regular_file(candidate, error)) return candidate;
  return {};
}

// The URL is the server's own (ASCII, no quotes or spaces), so it goes into
// the command line as it is.
void _show(const std::string& url) {
  const std::wstring wide_url(url.begin(), url.end());
  if (const fs::path edge = _edge(); !edge.empty()) {
    std::wstring command = L"\"" + edge.wstring() + L"\" --app=" + wide_url + L" " + WINDOW_SIZE;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(edge.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      return;
    }
  }
  ShellExecuteW(nullptr, nullptr, wide_url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void _tell_failure(const std::string& reason) {
  const std::wstring text =
      path_from_utf8("Kartavel Pro не вдалося запустити: " + reason).wstring();
  MessageBoxW(nullptr, text.c_str(), L"Kartavel Pro", MB_OK | MB_ICONERROR);
}

}  // namespace

OperationTable platform_operations(const fs::path& user_data_dir) {
  return drafts::store_operations(user_data_dir / DRAFTS_FOLDER);
}

int run_page(const fs::path& base_dir, Operations& ops, SingleInstance& instance) {
  try {
    LocalServer server(base_dir, ops);
    const std::string url = server.page_url();
    instance.listen([url] { _show(url); });
    _show(url);
    server.run();
    return 0;
  } catch (const std::exception& e) {
    _tell_failure(e.what());
    return 1;
  }
}

}  // namespace kartavel::shell
