#include "docx/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "common/native_path.h"
#include "common/system_text.h"
#include "docx/document.h"

namespace kartavel::docx {

namespace fs = std::filesystem;

namespace {

// Appends rather than concatenates: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + s.
std::string temp_prefix(const fs::path& target) {
  std::string prefix(1, '.');
  prefix += utf8_of(target.filename());
  prefix += '.';
  return prefix;
}
constexpr std::string_view TEMP_SUFFIX = ".tmp";

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
  throw DocxError(what + " " + utf8_of(path) + ": " + system_error_text(err));
}

#ifdef _WIN32
using pid_t = DWORD;
pid_t current_pid() { return GetCurrentProcessId(); }
// A pid whose process no longer runs cannot come back to finish its file.
bool process_gone(pid_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}
#else
pid_t current_pid() { return ::getpid(); }
// A pid whose process no longer runs cannot come back to finish its file.
bool process_gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }
#endif

void remove_stray_temporaries(const fs::path& target) {
  const std::string prefix = temp_prefix(target);
  // Tidying is best effort: nothing here may fail the save.
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = utf8_of(entry.path().filename());
    if (name.size() <= prefix.size() + TEMP_SUFFIX.size() || !name.starts_with(prefix) ||
        !name.ends_with(TEMP_SUFFIX))
      continue;
    const std::string_view digits(name.data() + prefix.size(),
                                  name.size() - prefix.size() - TEMP_SUFFIX.size());
    pid_t pid = 0;
    const auto [stop, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (err != std::errc() || stop != digits.data() + digits.size() || pid <= 0) continue;
    std::error_code ignored;
    if (process_gone(pid) && entry.is_regular_file(ignored)) fs::remove(entry.path(), ignored);
  }
}

#ifdef _WIN32
class TempFile {
 public:
  explicit TempFile(fs::path path) : path_(std::move(path)) {
    fd_ = ::_wopen(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd_ < 0) fail("не вдалося створити тимчасовий файл", path_, errno);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::_close(fd_);
    if (!committed_) ::_wunlink(path_.c_str());
  }

  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
      const int n = ::_write(fd_, bytes.data(), chunk);
      if (n < 0) fail("не вдалося записати файл", path_, errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The data must be on disk before the rename makes it the document.
    if (::_commit(fd_) != 0) fail("не вдалося записати файл", path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) fail("не вдалося записати файл", path_, errno);
  }

  void rename_to(const fs::path& target) {
    if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      fail("не вдалося замінити файл (можливо, він відкритий в іншій програмі або це тека)",
           target, errno_from_win32(GetLastError()));
    committed_ = true;
  }

 private:
  fs::path path_;
  int fd_ = -1;
  bool committed_ = false;
};
#else
class TempFile {
 public:
  explicit TempFile(fs::path path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) fail("не вдалося створити тимчасовий файл", path_, errno);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }

  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("не вдалося записати файл", path_, errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The data must be on disk before the rename makes it the document.
    if (::fsync(fd_) != 0) fail("не вдалося записати файл", path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("не вдалося записати файл", path_, errno);
  }

  void rename_to(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0)
      fail("не вдалося замінити файл (можливо, він відкритий в іншій програмі або це тека)",
           target, errno);
    committed_ = true;
  }

 private:
  fs::path path_;
  int fd_ = -1;
  bool committed_ = false;
};
#endif

}  // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes) {
  remove_stray_temporaries(target);
  std::string name = temp_prefix(target);
  name += std::to_string(current_pid());
  name += TEMP_SUFFIX;
  TempFile temp(target.parent_path() / path_from_utf8(name));
  temp.write_all(bytes);
  // The folder is not synced after the rename: a crash then leaves the old
  // document or the new one, whole either way, and a sync would double the cost.
  temp.rename_to(target);
}

}  // namespace kartavel::docx
