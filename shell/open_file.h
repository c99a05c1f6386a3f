// Opens a file with the user's default application and returns at once.
// Windows: the shell's file-association call with no verb; macOS: "open";
// elsewhere: "xdg-open". The path goes as one argument, no command
// interpreter reads it; nothing is waited for; every failure is dropped.
// On Linux the opener is reaped by the default GLib main context, so that
// loop must run (the window's loop does).
#pragma once

#include <string>

namespace kartavel::shell {

// path is UTF-8. Never throws.
void open_file(const std::string& path) noexcept;

}  // namespace kartavel::shell
