// One running app per user. Two windows would share one page storage and
// overwrite each other's drafts, so the first start holds a lock in the
// user's data folder and listens on a local socket beside it; a later start
// knocks there, the running window comes forward, and the later one ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace kartavel::shell {

class SingleInstance {
 public:
  // The lock when this is the first start; nullptr when another start holds
  // it (which has then been asked to come forward). A folder where no lock
  // can be made gives an instance that guards nothing, so the app still runs.
  static std::unique_ptr<SingleInstance> acquire(const std::filesystem::path& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Calls on_knock on the GLib main loop's thread for every later start.
  // REQUIRES: called once, before the main loop runs.
  void listen(std::function<void()> on_knock);

 private:
  SingleInstance(int lock_fd, int socket_fd) : lock_fd_(lock_fd), socket_fd_(socket_fd) {}

  int lock_fd_;
  int socket_fd_;
  unsigned watch_ = 0;
  std::function<void()> on_knock_;
};

}  // namespace kartavel::shell
