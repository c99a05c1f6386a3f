#include "shell/page_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace kartavel::shell {

namespace fs = std::filesystem;

namespace {

const char* const TMP = "/tmp";
const char* const PREFIX = "kartavel-page-";
const char* const LOCK = "lock";
const char* const UNNAMED_LOCK = "lock.new";
const char* const LINK = "app";

// Removes the link folders of this user's apps that are gone (killed ones
// never ran their destructor). A living app holds its folder's lock, so
// only folders whose lock can be taken are removed; a folder without a lock
// file is one still being made, unless it is older than a minute (left by a
// kill while it was made, or by an older version that kept no lock).
void _sweep_gone() {
  DIR* tmp = ::opendir(TMP);
  if (!tmp) return;
  const int tmp_fd = ::dirfd(tmp);
  while (const dirent* entry = ::readdir(tmp)) {
    if (std::strncmp(entry->d_name, PREFIX, std::strlen(PREFIX)) != 0) continue;
    struct stat info{};
    if (::fstatat(tmp_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
      continue;
    const int folder = ::openat(tmp_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    const int lock = ::openat(folder, LOCK, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool gone = lock >= 0 ? ::flock(lock, LOCK_EX | LOCK_NB) == 0
                                : errno == ENOENT && info.st_mtime + 60 < ::time(nullptr);
    if (gone) {
      ::unlinkat(folder, LINK, 0);
      ::unlinkat(folder, LOCK, 0);
      ::unlinkat(folder, UNNAMED_LOCK, 0);
      ::unlinkat(tmp_fd, entry->d_name, AT_REMOVEDIR);
    }
    if (lock >= 0) ::close(lock);
    ::close(folder);
  }
  ::closedir(tmp);
}

std::runtime_error _failure(const char* what, int err) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(err));
}

}  // namespace

PageFolder::PageFolder(const fs::path& base_dir) : path_(base_dir) {
  const std::string& bytes = base_dir.native();
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return;
  _sweep_gone();
  // mkdtemp makes the folder 0700: nobody else can swap the link inside.
  std::string folder = std::string(TMP) + "/" + PREFIX + "XXXXXX";
  if (!::mkdtemp(folder.data())) throw _failure("cannot make a folder for the page's link", errno);
  private_folder_ = folder;
  const fs::path link = private_folder_ / LINK;
  // The lock is taken under another name and then named, so a sweeper never
  // sees a lock file that nobody holds yet.
  const fs::path unnamed_lock = private_folder_ / UNNAMED_LOCK;
  lock_ = ::open(unnamed_lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int err = 0;
  if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0 || ::rename(unnamed_lock.c_str(), (private_folder_ / LOCK).c_str()) != 0)
    err = errno;
  else if (::symlink(base_dir.c_str(), link.c_str()) != 0)
    err = errno;
  if (err != 0) {
    _remove();
    throw _failure("cannot link the page's folder", err);
  }
  path_ = link;
}

PageFolder::~PageFolder() { _remove(); }

void PageFolder::_remove() {
  if (private_folder_.empty()) return;
  ::unlink((private_folder_ / LINK).c_str());
  ::unlink((private_folder_ / UNNAMED_LOCK).c_str());
  ::unlink((private_folder_ / LOCK).c_str());
  ::rmdir(private_folder_.c_str());
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

}  // namespace kartavel::shell
