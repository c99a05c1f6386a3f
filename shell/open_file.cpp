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

void open_file(const std::string& path, OpenFailed failed) noexcept {
  try {
    if (path.find('\0') != std::string::npos) return;  // it would name another file
    const std::wstring wide = _utf16(path);
    if (wide.empty()) return;
    // No verb: the file type's default action, as Explorer's double click.
    const auto answer = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // 32 and below are errors; SE_ERR_NOASSOC is the missing association.
    if (answer <= 32 && failed) failed(answer == SE_ERR_NOASSOC ? 3 : answer == SE_ERR_FNF ? 2 : 4);
  } catch (...) {
    // Opening is best effort; the page is not told.
  }
}

void open_file(const std::string& path) noexcept { open_file(path, nullptr); }

}  // namespace kartavel::shell

#else

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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
struct Opener {
  pid_t pid;
  OpenFailed failed;
};

// The opener's exit status, once reaped, goes to whoever asked.
void _report(Opener* opener, int status) noexcept {
  try {
    if (opener->failed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      opener->failed(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  } catch (...) {
    // Nothing may unwind into the main loop.
  }
}

gboolean _reap(gint pidfd, GIOCondition, gpointer data) {
  auto* opener = static_cast<Opener*>(data);
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(opener->pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  close(pidfd);
  if (reaped == opener->pid) _report(opener, status);
  delete opener;
  return G_SOURCE_REMOVE;
}

void _reap_later(pid_t pid, OpenFailed failed) {
  auto* opener = new Opener{pid, std::move(failed)};
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    g_unix_fd_add(pidfd, G_IO_IN, _reap, opener);
  } else {
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid, gint status, gpointer data) { _report(static_cast<Opener*>(data), status); }, opener,
        [](gpointer data) { delete static_cast<Opener*>(data); });
  }
}

void _start(char* const argv[], OpenFailed failed) {
  pid_t opener = 0;
  if (posix_spawnp(&opener, OPENER, nullptr, nullptr, argv, environ) == 0) {
    _reap_later(opener, std::move(failed));
  } else if (failed) {
    failed(-1);
  }
}
#else
// No main-loop hook here: a short-lived intermediate child starts the
// opener and exits; we wait for that intermediate only (by pid), and the
// orphaned opener is reaped by launchd.
// Only a failure to start is reported here.
void _start(char* const argv[], OpenFailed failed) {
  const pid_t intermediate = fork();
  if (intermediate < 0) {
    if (failed) failed(-1);
    return;
  }
  if (intermediate == 0) {
    pid_t opener = 0;
    _exit(posix_spawnp(&opener, OPENER, nullptr, nullptr, argv, environ) == 0 ? 0 : 127);
  }
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
  }
  if (failed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed(-1);
}
#endif

}  // namespace

void open_file(const std::string& path, OpenFailed failed) noexcept {
  try {
    // The C argument would end at a NUL byte and so name another file.
    if (path.find('\0') != std::string::npos) return;
    char* const argv[] = {const_cast<char*>(OPENER), const_cast<char*>(path.c_str()), nullptr};
    _start(argv, std::move(failed));
  } catch (...) {
    // A report that fails is dropped like every other failure here.
  }
}

void open_file(const std::string& path) noexcept { open_file(path, nullptr); }

}  // namespace kartavel::shell

#endif
