// One running app per user. Two windows would share one page storage and
// overwrite each other's drafts, so the first start holds a lock in the
// user's data folder and listens on a local socket beside it (on Windows: a
// named mutex and a named event of the user's session); a later start
// knocks there, the running page comes forward, and the later one ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#ifdef _WIN32
#include <thread>
#endif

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

  // Calls on_knock for every later start: on the GLib main loop's thread
  // (Windows: on a thread of its own).
  // REQUIRES: called once, before the main loop runs.
  void listen(std::function<void()> on_knock);

 private:
#ifdef _WIN32
  SingleInstance(void* mutex, void* knock) : mutex_(mutex), knock_(knock) {}

  void* mutex_;
  void* knock_;
  void* quit_ = nullptr;
  std::thread listener_;
#else
  SingleInstance(int lock_fd, int socket_fd) : lock_fd_(lock_fd), socket_fd_(socket_fd) {}

  int lock_fd_;
  int socket_fd_;
  unsigned watch_ = 0;
#endif
  std::function<void()> on_knock_;
};

}  // namespace kartavel::shell
