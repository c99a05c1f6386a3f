// Opens a file with the user's default application and returns at once.
// Windows: the shell's file-association call with no verb; macOS: "open";
// elsewhere: "xdg-open". The path goes as one argument, no command
// interpreter reads it; nothing is waited for; every failure is dropped.
// On Linux the opener is reaped by the default GLib main context, so that
// loop must run (the window's loop does).
#pragma once

#include <functional>
#include <string>

namespace kartavel::shell {

// Told that the opener could not open the file: it did not start (code -1)
// or ended with a failing exit code (xdg-open: 2 the file is missing, 3 no
// application handles it, 4 the application failed). Called at most once, on
// the default main context's thread (Linux) or before open_file returns.
using OpenFailed = std::function<void(int code)>;

// path is UTF-8. Never throws.
void open_file(const std::string& path) noexcept;

// open_file that also reports a failed opening; failed may be empty.
// Windows reports only what the shell's call answers at once.
void open_file(const std::string& path, OpenFailed failed) noexcept;

}  // namespace kartavel::shell
