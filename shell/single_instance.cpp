/*
 * Keeps one start per user on POSIX systems. acquire takes an exclusive flock on a file in the
 * given folder and, while holding it, binds a Unix stream socket beside it. A start that finds the
 * lock taken connects to that socket instead and ends. listen then watches the socket on the GLib
 * main loop, so each connection a later start makes becomes one on_knock call. The destructor
 * removes the watch before closing the socket, then closes the lock file, which frees the lock.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kartavel::shell {

namespace fs = std::filesystem;

namespace {

const char* const LOCK_NAME = "instance.lock";
const char* const SOCKET_NAME = "instance.sock";
// The first start may hold the lock before it listens; a later one tries
// for this long before giving up on bringing it forward.
constexpr auto KNOCK_PATIENCE = std::chrono::seconds(5);

// Fills a zeroed address and refuses a path as long as sun_path or longer, so the copied text
// always ends in a zero byte.
bool socket_address(const fs::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size());
  return true;
}

bool knock(const fs::path& path) {
  sockaddr_un address;
  if (!socket_address(path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool done = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return done;
}

int listening_socket(const fs::path& path) {
  sockaddr_un address;
  if (!socket_address(path, address)) return -1;
  ::unlink(address.sun_path);  // left by a start that was killed; the lock says none runs
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // If binding or listening fails, the lock is still held but socket_fd_ is -1, so listen does
  // nothing and later starts keep knocking until they give up.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const int lock_fd = ::open((folder / LOCK_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return std::unique_ptr<SingleInstance>(new SingleInstance(-1, -1));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    if (errno != EWOULDBLOCK) return std::unique_ptr<SingleInstance>(new SingleInstance(-1, -1));
    const auto give_up = std::chrono::steady_clock::now() + KNOCK_PATIENCE;
    // Retries every 100 ms until a connect succeeds or KNOCK_PATIENCE passes; either way this
    // start gets nullptr.
    while (!knock(folder / SOCKET_NAME) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return nullptr;
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, listening_socket(folder / SOCKET_NAME)));
}

SingleInstance::~SingleInstance() {
  if (watch_ != 0) g_source_remove(watch_);
  if (socket_fd_ >= 0) ::close(socket_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void SingleInstance::listen(std::function<void()> on_knock) {
  on_knock_ = std::move(on_knock);
  if (socket_fd_ < 0 || !on_knock_) return;
  // A lambda inside the class may reach on_knock_ and still be a plain GLib callback.
  const GUnixFDSourceFunc accepted = [](gint fd, GIOCondition, gpointer self) -> gboolean {
    // The socket is non-blocking, so accepting stops once the queue is empty, and each queued
    // start costs one on_knock call.
    for (int client; (client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::close(client);
      static_cast<SingleInstance*>(self)->on_knock_();
    }
    return G_SOURCE_CONTINUE;
  };
  watch_ = g_unix_fd_add(socket_fd_, G_IO_IN, accepted, this);
}

}  // namespace kartavel::shell
