// The folder the page is loaded from. The web engine turns a file URL back
// into a path through UTF-8, so from a BASE_DIR whose name is not UTF-8
// (say CP1251 bytes from an old archive) it loads nothing: the window stays
// blank. The page is then reached through a link with an ASCII name, in a
// private folder of its own under /tmp, that points to BASE_DIR; the link
// and its folder go when this object does, or, after a kill, when the next
// app that needs a link starts.
#pragma once

#include <filesystem>

namespace kartavel::shell {

class PageFolder {
 public:
  // Throws std::runtime_error when the link is needed and cannot be made.
  explicit PageFolder(const std::filesystem::path& base_dir);
  ~PageFolder();
  PageFolder(const PageFolder&) = delete;
  PageFolder& operator=(const PageFolder&) = delete;

  // base_dir itself when its name is UTF-8, else the link to it.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  void _remove();

  std::filesystem::path private_folder_;  // empty when no link was made
  int lock_ = -1;                         // held while the link is in use
};

}  // namespace kartavel::shell
