#include "shell/page_folder.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kartavel::shell {

namespace fs = std::filesystem;

PageFolder::PageFolder(const fs::path& base_dir) : path_(base_dir) {
  const std::string& bytes = base_dir.native();
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return;
  // mkdtemp makes the folder 0700: nobody else can swap the link inside.
  std::string folder = "/tmp/kartavel-page-XXXXXX";
  if (!::mkdtemp(folder.data()))
    throw std::runtime_error("cannot make a folder for the page's link: " + std::string(std::strerror(errno)));
  private_folder_ = folder;
  const fs::path link = private_folder_ / "app";
  if (::symlink(base_dir.c_str(), link.c_str()) != 0) {
    const int err = errno;
    ::rmdir(private_folder_.c_str());
    throw std::runtime_error("cannot link the page's folder: " + std::string(std::strerror(err)));
  }
  path_ = link;
}

PageFolder::~PageFolder() {
  if (private_folder_.empty()) return;
  ::unlink(path_.c_str());
  ::rmdir(private_folder_.c_str());
}

}  // namespace kartavel::shell
