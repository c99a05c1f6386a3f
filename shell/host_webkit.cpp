// The Linux backend of run_page: the app's window, a WebKitGTK view on the
// page's file URL, under the toolkit's main loop.
#include "shell/host.h"

#include "shell/app_paths.h"
#include "shell/main_frame.h"
#include "shell/page_folder.h"
#include "shell/page_url.h"
#include "shell/system_locale.h"

#include <glib.h>
#include <wx/app.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace kartavel::shell {

namespace {

class App final : public wxApp {
 public:
  App(Operations& ops, std::string page_url, SingleInstance& instance)
      : ops_(ops), page_url_(std::move(page_url)), instance_(instance) {}

  bool OnInit() override {
    auto* frame = new MainFrame(ops_, page_url_);
    frame->close_on_termination_signals();
    frame->Show();
    // The frame is destroyed only as the app ends, after the last knock.
    instance_.listen([frame]() { frame->come_forward(); });
    return true;
  }

 private:
  Operations& ops_;
  const std::string page_url_;
  SingleInstance& instance_;
};

}  // namespace

OperationTable platform_operations(const std::filesystem::path&) { return {}; }

int run_page(const std::filesystem::path& base_dir, Operations& ops, SingleInstance& instance) {
  std::unique_ptr<PageFolder> page_folder;
  std::string page_url;
  try {
    // The page is BASE_DIR's HTML_FILE, reached where the engine can load it.
    page_folder = std::make_unique<PageFolder>(base_dir);
    page_url = file_url(html_file(page_folder->path()));
  } catch (const std::exception& e) {
    std::cerr << "Kartavel Pro cannot start: " << e.what() << '\n';
    return 1;
  }
  use_system_locale();
  // The engine keeps the page's storage under the program name; pin it so
  // the folder does not follow whatever the executable is called.
  g_set_prgname("kartavel");
  // The page needs no accelerated compositing, which costs its web process
  // about a third of the app's memory; this engine version crashes with the
  // settings switch, so it is turned off the way the engine reads it, before
  // any thread or engine process exists.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  wxApp::SetInstance(new App(ops, page_url, instance));
  // The app reads no command line: the toolkit gets only a program name.
  char program[] = "kartavel";
  char* argv[] = {program, nullptr};
  int argc = 1;
  return wxEntry(argc, argv);
}

}  // namespace kartavel::shell
