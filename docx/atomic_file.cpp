#include "docx/atomic_file.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "common/native_path.h"
#include "common/system_text.h"
#include "docx/document.h"

namespace kartavel::docx {

namespace fs = std::filesystem;

namespace {

// 12 characters of 32 kinds: 60 random bits. A process id never has this
// shape, so temporaries of older builds (".<name>.<pid>.tmp") do not match.
constexpr std::string_view RANDOM_ALPHABET = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::size_t RANDOM_LENGTH = 12;
constexpr std::string_view TEMP_SUFFIX = ".tmp";
// The target's name inside the temporary's is only a hint for a person
// looking at the folder; it is cut so the temporary's name fits NAME_MAX.
constexpr std::size_t NAME_HINT_MAX = 200;
constexpr int CREATE_ATTEMPTS = 16;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
  throw DocxError(what + " " + utf8_of(path) + ": " + system_error_text(err));
}

#ifndef _WIN32
[[noreturn]] void throw_errno() { throw std::system_error(errno, std::generic_category()); }
#endif

std::string random_part() {
  std::array<unsigned char, RANDOM_LENGTH> bytes{};
#ifdef _WIN32
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::system_error(EIO, std::generic_category());
#else
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno();
    got += static_cast<std::size_t>(n);
  }
#endif
  std::string part;
  for (const unsigned char b : bytes) part += RANDOM_ALPHABET[b % RANDOM_ALPHABET.size()];
  return part;
}

std::string temporary_name(const fs::path& target) {
  std::string hint = utf8_of(target.filename());
  if (hint.size() > NAME_HINT_MAX) {
    hint.resize(NAME_HINT_MAX);
    // Do not leave half a UTF-8 sequence at the cut.
    while (!hint.empty() && (static_cast<unsigned char>(hint.back()) & 0xC0) == 0x80) hint.pop_back();
    if (!hint.empty() && static_cast<unsigned char>(hint.back()) >= 0xC0) hint.pop_back();
  }
  std::string name(1, '.');
  name += hint;
  name += '.';
  name += random_part();
  name += TEMP_SUFFIX;
  return name;
}

#ifdef _WIN32
// A temporary is opened with no sharing, so while its writer holds it nobody
// can open, delete or rename it: that is the writer's lock. The handle has to
// be closed before the rename (which opens the file again), so a temporary
// this young may be a writer's between closing and renaming, and is spared.
constexpr auto ABANDONED_AFTER = std::chrono::minutes(10);

int errno_of_last_error() { return errno_from_win32(GetLastError()); }

// Removes the temporaries in the folder whose writers are gone. Best effort:
// nothing here may fail the save.
void remove_abandoned_temporaries(const fs::path& folder) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_temporary_name(utf8_of(it->path().filename()))) continue;
    std::error_code ignored;
    const auto written = it->last_write_time(ignored);
    if (ignored || now - written < ABANDONED_AFTER) continue;
    // Fails on a temporary still held open by its writer.
    (void)DeleteFileW(it->path().c_str());
  }
}

// Windows documents carry no POSIX mode or owner; the new file takes the
// folder's inherited permissions, as any new file there would.
struct Ownership {};

Ownership ownership_of(const fs::path&) { return {}; }

class TempFile {
 public:
  explicit TempFile(const fs::path& target) : target_(target) {
    const fs::path folder = target.parent_path();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
      try {
        path_ = folder / path_from_utf8(temporary_name(target));
      } catch (const std::system_error& e) {
        fail("не вдалося створити файл у теці", folder, e.code().value());
      }
      const HANDLE handle = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        fail("не вдалося створити файл у теці", folder, errno_from_win32(error));
      }
      // The content writer speaks C runtime descriptors.
      fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_NOINHERIT);
      if (fd_ < 0) {
        const int err = errno;
        CloseHandle(handle);
        (void)DeleteFileW(path_.c_str());
        fail("не вдалося створити файл у теці", folder, err);
      }
      ::_setmode(fd_, _O_BINARY);
      return;
    }
    fail("не вдалося створити файл у теці", folder, EEXIST);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    // Closed first: without sharing, not even its writer may delete it open.
    if (fd_ >= 0) ::_close(fd_);
    if (!committed_ && !path_.empty()) (void)DeleteFileW(path_.c_str());
  }

  int fd() const { return fd_; }

  // Makes the data durable; there is no mode or owner to carry over.
  void finish(const Ownership&) {
    // The data must be on disk before the rename makes it the document.
    if (::_commit(fd_) != 0) fail("не вдалося записати файл", target_, errno);
  }

  void rename_to_target() {
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) fail("не вдалося записати файл", target_, errno);
    if (!MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      fail("не вдалося замінити файл (можливо, він відкритий в іншій програмі або це тека)",
           target_, errno_of_last_error());
    committed_ = true;
  }

 private:
  fs::path target_;
  fs::path path_;
  int fd_ = -1;
  bool committed_ = false;
};
#else

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the writer's lock. False when a clean-up removed the file between
// its creation and the lock (it saw an unlocked temporary): start again.
bool lock_while_named(int fd, const fs::path& path) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks: no clean-up can lock the file either,
    // so none will remove it.
    break;
  }
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(held, named);
}

// Removes the temporaries in the folder whose writers are gone: their lock
// went with them. Best effort: nothing here may fail the save.
void remove_abandoned_temporaries(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!is_temporary_name(name) || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) continue;
    // Read-write: locks over a network file system need a writable descriptor.
    const int fd = ::openat(dir_fd, entry->d_name,
                            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
      ::unlinkat(dir_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// What the replaced file had, to be kept on its successor.
struct Ownership {
  bool exists = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

Ownership ownership_of(const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

class TempFile {
 public:
  explicit TempFile(const fs::path& target) : target_(target) {
    const fs::path folder = target.parent_path();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
      try {
        path_ = folder / temporary_name(target);
      } catch (const std::system_error& e) {
        fail("не вдалося створити файл у теці", folder, e.code().value());
      }
      // 0666 lets the umask and a default ACL decide what a new document gets.
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno == EEXIST) continue;
      if (fd_ < 0) fail("не вдалося створити файл у теці", folder, errno);
      struct stat st {};
      if (::fstat(fd_, &st) != 0) fail("не вдалося створити файл у теці", folder, errno);
      fresh_mode_ = st.st_mode & 07777;
      // Nobody else reads the new content before it is complete and owned right.
      if (::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) fail("не вдалося створити файл у теці", folder, errno);
      if (lock_while_named(fd_, path_)) return;
      ::close(fd_);  // a clean-up removed it before our lock: nothing of ours to remove
      fd_ = -1;
    }
    fail("не вдалося створити файл у теці", folder, EEXIST);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    // Unlink before close: while the lock is held no clean-up can take the name.
    if (!committed_ && fd_ >= 0) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }

  // Gives the file its final owner and mode and makes its data durable.
  void finish(const Ownership& old) {
    if (old.exists) {
      // As root the old owner and group come back; otherwise the group when
      // we belong to it (refused otherwise: the group then stays ours).
      if (::geteuid() == 0) {
        if (::fchown(fd_, old.uid, old.gid) != 0) fail("не вдалося зберегти власника файлу", target_, errno);
      } else {
        (void)::fchown(fd_, static_cast<uid_t>(-1), old.gid);
      }
    }
    // After the chown, which clears set-id bits.
    if (::fchmod(fd_, old.exists ? old.mode : fresh_mode_) != 0)
      fail("не вдалося зберегти права доступу до файлу", target_, errno);
    // The data must be on disk before the rename makes it the document.
    if (::fsync(fd_) != 0) fail("не вдалося записати файл", target_, errno);
  }

  void rename_to_target() {
    if (::rename(path_.c_str(), target_.c_str()) != 0)
      fail("не вдалося замінити файл (можливо, він відкритий в іншій програмі або це тека)",
           target_, errno);
    committed_ = true;
  }

 private:
  fs::path target_;
  fs::path path_;
  int fd_ = -1;
  mode_t fresh_mode_ = 0644;
  bool committed_ = false;
};

#endif

}  // namespace

bool is_temporary_name(std::string_view name) {
  const std::size_t tail = 1 + RANDOM_LENGTH + TEMP_SUFFIX.size();  // ".<random>.tmp"
  if (name.size() < 2 + tail || name.front() != '.' || !name.ends_with(TEMP_SUFFIX)) return false;
  const std::string_view dotted = name.substr(name.size() - tail, 1 + RANDOM_LENGTH);
  if (dotted.front() != '.') return false;
  return dotted.substr(1).find_first_not_of(RANDOM_ALPHABET) == std::string_view::npos;
}

void write_all(int fd, std::string_view bytes) {
#ifdef _WIN32
  while (!bytes.empty()) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
    const int n = ::_write(fd, bytes.data(), chunk);
    if (n < 0) throw std::system_error(errno, std::generic_category());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
#else
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
#endif
}

void write_file_atomically(const fs::path& target, const ContentWriter& write_content) {
  remove_abandoned_temporaries(target.parent_path());
  const Ownership old = ownership_of(target);
  TempFile temp(target);
  try {
    write_content(temp.fd());
  } catch (const std::system_error& e) {
    fail("не вдалося записати файл", target, e.code().value());
  }
  temp.finish(old);
  // The folder is not synced after the rename: a crash then leaves the old
  // document or the new one, whole either way, and a sync would double the cost.
  temp.rename_to_target();
}

void write_file_atomically(const fs::path& target, std::string_view bytes) {
  write_file_atomically(target, [bytes](int fd) { write_all(fd, bytes); });
}

}  // namespace kartavel::docx
