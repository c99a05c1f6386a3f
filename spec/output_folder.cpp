#include "spec/output_folder.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "common/native_path.h"
#include "common/system_text.h"
#include "spec/spec_error.h"

namespace kartavel::spec {

namespace fs = std::filesystem;

namespace {

fs::path _primary(const fs::path& base_dir) { return fs::absolute(base_dir) / "output"; }

// The fallback folder, or nothing when the user has no usable documents folder.
std::optional<fs::path> _fallback(const FolderSource& documents) {
  try {
    const fs::path folder = documents();
    if (!folder.empty() && folder.is_absolute()) return folder / DOCUMENTS_SUBFOLDER;
  } catch (...) {
    // Treated as no documents folder.
  }
  return std::nullopt;
}

// Creates folder when missing and proves it takes new files by making one
// (under a fresh name, so nothing of the planner's can be hit) and removing
// it. Why it cannot take a document, or nothing when it can.
std::optional<std::string> _make_writable(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return system_error_text(ec.value());
  if (!fs::is_directory(folder, ec)) return ec ? system_error_text(ec.value()) : "на її місці є файл";
#ifdef _WIN32
  wchar_t probe[MAX_PATH];
  if (GetTempFileNameW(folder.c_str(), L"krt", 0, probe) == 0)
    return system_error_text(errno_from_win32(GetLastError()));
  DeleteFileW(probe);
#else
  std::string probe = (folder / ".kartavel-write-test-XXXXXX").string();
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return system_error_text(errno);
  close(fd);
  unlink(probe.c_str());
#endif
  return std::nullopt;
}

// Whether this user may make the folder or add files to it, by permissions
// only; the nearest existing ancestor decides for a folder not yet there.
bool _looks_writable(const fs::path& folder) {
  std::error_code ec;
  for (fs::path at = folder;; at = at.parent_path()) {
#ifdef _WIN32
    // Windows keeps rights in access lists; a read-only mark is all _waccess sees.
    if (fs::exists(at, ec)) return fs::is_directory(at, ec) && _waccess(at.c_str(), 2) == 0;
#else
    if (fs::exists(at, ec)) return fs::is_directory(at, ec) && access(at.c_str(), W_OK | X_OK) == 0;
#endif
    if (at == at.parent_path()) return false;
  }
}

}  // namespace

#ifdef _WIN32
fs::path user_documents_folder() {
  PWSTR documents = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents))) folder = documents;
  CoTaskMemFree(documents);
  return folder;
}
#else
fs::path user_documents_folder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return documents && *documents ? fs::path(documents) : fs::path(g_get_home_dir());
}
#endif

fs::path create_output_folder(const fs::path& base_dir, const FolderSource& documents) {
  const fs::path primary = _primary(base_dir);
  const auto refused = _make_writable(primary);
  if (!refused) return primary;
  const auto fallback = _fallback(documents);
  if (!fallback)
    throw SpecError("не вдалося створити теку " + utf8_of(primary) + ": " + *refused +
                    " (а теки документів користувача не знайдено)");
  if (const auto also_refused = _make_writable(*fallback))
    throw SpecError("не вдалося створити теку " + utf8_of(*fallback) + ": " + *also_refused + " (тека " +
                    utf8_of(primary) + " теж недоступна: " + *refused + ")");
  return *fallback;
}

fs::path planned_output_folder(const fs::path& base_dir, const FolderSource& documents) noexcept {
  std::error_code ec;
  const fs::path primary = fs::absolute(base_dir, ec) / "output";
  if (_looks_writable(primary)) return primary;
  // No documents folder to offer: the one beside the program is the answer.
  return _fallback(documents).value_or(primary);
}

}  // namespace kartavel::spec
