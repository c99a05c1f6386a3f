// Kartavel Pro's entry: finds its own folder, makes the page's API, opens
// the window on the page and runs until the window platform is done.
#include "shell/app_paths.h"
#include "shell/file_dialog.h"
#include "shell/main_frame.h"
#include "shell/open_file.h"
#include "shell/page_api.h"
#include "shell/page_url.h"
#include "shell/project_dialogs.h"
#include "shell/single_instance.h"

#include <glib.h>
#include <wx/app.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

namespace {

class App final : public wxApp {
 public:
  App(kartavel::shell::PageAPI& api, std::string page_url, kartavel::shell::SingleInstance& instance)
      : api_(api), page_url_(std::move(page_url)), instance_(instance) {}

  bool OnInit() override {
    auto* frame = new kartavel::shell::MainFrame(api_, page_url_);
    frame->Show();
    // The frame is destroyed only as the app ends, after the last knock.
    instance_.listen([frame]() { frame->come_forward(); });
    return true;
  }

 private:
  kartavel::shell::PageAPI& api_;
  const std::string page_url_;
  kartavel::shell::SingleInstance& instance_;
};

}  // namespace

int main() {
  std::filesystem::path BASE_DIR, HTML_FILE, USER_DATA_DIR;
  std::string page_url;
  try {
    BASE_DIR = kartavel::shell::base_dir();
    HTML_FILE = kartavel::shell::html_file(BASE_DIR);
    page_url = kartavel::shell::file_url(HTML_FILE);
    USER_DATA_DIR = kartavel::shell::user_data_dir();
  } catch (const std::exception& e) {
    std::cerr << "Kartavel Pro cannot start: " << e.what() << '\n';
    return 1;
  }
  // A second start brings the running window forward instead of opening
  // another one on the same drafts.
  const auto instance = kartavel::shell::SingleInstance::acquire(USER_DATA_DIR);
  if (!instance) return 0;
  kartavel::shell::PageAPI api(
      BASE_DIR, kartavel::shell::choose_layer_files,
      [](const std::string& path, kartavel::shell::OpenFailed failed) {
        kartavel::shell::open_file(path, std::move(failed));
      },
      kartavel::shell::project_dialogs(), kartavel::shell::known_projects_file(USER_DATA_DIR));

  // The engine keeps the page's storage under the program name; pin it so
  // the folder does not follow whatever the executable is called.
  g_set_prgname("kartavel");
  // The page needs no accelerated compositing, which costs its web process
  // about a third of the app's memory; this engine version crashes with the
  // settings switch, so it is turned off the way the engine reads it, before
  // any thread or engine process exists.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  wxApp::SetInstance(new App(api, page_url, *instance));
  // The app reads no command line: the toolkit gets only a program name.
  char program[] = "kartavel";
  char* argv[] = {program, nullptr};
  int argc = 1;
  return wxEntry(argc, argv);
}
