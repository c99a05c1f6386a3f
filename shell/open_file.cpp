#include "shell/open_file.h"

#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace kartavel::shell {

namespace {

std::wstring _utf16(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), length);
  return wide;
}

}  // namespace

void open_file(const std::string& path) noexcept {
  try {
    if (path.find('\0') != std::string::npos) return;  // it would name another file
    const std::wstring wide = _utf16(path);
    if (wide.empty()) return;
    // No verb: the file type's default action, as Explorer's double click.
    ShellExecuteW(nullptr, nullptr, wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  } catch (...) {
    // Opening is best effort; the page is not told.
  }
}

}  // namespace kartavel::shell

#else

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#ifdef __linux__
#include <glib-unix.h>
#include <glib.h>
#include <sys/syscall.h>
#endif

extern char** environ;

namespace kartavel::shell {

namespace {

#ifdef __APPLE__
const char* const OPENER = "open";
#else
const char* const OPENER = "xdg-open";
#endif

#ifdef __linux__
// The opener outlives this call, yet must not stay a zombie, and the app
// must not take over SIGCHLD: the web engine and the toolkit wait for their
// own children. A pidfd turns the opener's exit into an event of the main
// loop, which reaps exactly that pid. Kernels without pidfd fall back to
// GLib's child watch, which also waits for watched pids only.
gboolean _reap(gint pidfd, GIOCondition, gpointer pid) {
  while (waitpid(static_cast<pid_t>(GPOINTER_TO_INT(pid)), nullptr, WNOHANG) < 0 && errno == EINTR) {
  }
  close(pidfd);
  return G_SOURCE_REMOVE;
}

void _reap_later(pid_t pid) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    g_unix_fd_add(pidfd, G_IO_IN, _reap, GINT_TO_POINTER(pid));
  } else {
    g_child_watch_add(pid, [](GPid, gint, gpointer) {}, nullptr);
  }
}

void _start(char* const argv[]) {
  pid_t opener = 0;
  if (posix_spawnp(&opener, OPENER, nullptr, nullptr, argv, environ) == 0) _reap_later(opener);
}
#else
// No main-loop hook here: a short-lived intermediate child starts the
// opener and exits; we wait for that intermediate only (by pid), and the
// orphaned opener is reaped by launchd.
void _start(char* const argv[]) {
  const pid_t intermediate = fork();
  if (intermediate < 0) return;
  if (intermediate == 0) {
    pid_t opener = 0;
    _exit(posix_spawnp(&opener, OPENER, nullptr, nullptr, argv, environ) == 0 ? 0 : 127);
  }
  while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
  }
}
#endif

}  // namespace

void open_file(const std::string& path) noexcept {
  // The C argument would end at a NUL byte and so name another file.
  if (path.find('\0') != std::string::npos) return;
  char* const argv[] = {const_cast<char*>(OPENER), const_cast<char*>(path.c_str()), nullptr};
  _start(argv);
}

}  // namespace kartavel::shell

#endif
