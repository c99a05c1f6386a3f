// Drives the app's window in tests: one wx app for the whole test binary
// (GSETTINGS_BACKEND=memory, so the dialog stack stays quiet), an event
// loop pumped until a condition holds, and script run inside the page.
// Requires a display (the test command gives one through Xvfb).
#pragma once

#include "shell/main_frame.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kartavel::shell::testing {

// Pumps events until done() holds; false when the time ran out first.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The file:// URL of tests/shell/pages/<name>.
std::string test_page_url(const char* name);

// Runs body as an async function in the page and returns the JSON text of
// what it resolves to, or nullopt when it throws or never settles.
std::optional<std::string> run_js(MainFrame& frame, const std::string& body,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The app's frame on a test page, shown, its page loaded with PageAPI in
// place; destroyed (and its events drained) when the Window goes.
class Window {
 public:
  Window(Operations& ops, const char* page = "bridge.html");
  ~Window();
  MainFrame& frame() { return *frame_; }

 private:
  MainFrame* frame_;
};

}  // namespace kartavel::shell::testing
