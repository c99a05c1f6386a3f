// The Windows shell's server for tests: serves the page with the app's
// PageAPI, but the import's chooser picks the given files instead of
// showing a dialog, the project's open dialog picks the --project file (and
// is cancelled without one), its other dialogs are cancelled, and the page's
// URL is printed instead of opening a browser. The shell's own operations
// keep their data in BASE_DIR\user-data. Ends, like the app, once the page
// has been gone for a while.
//   pageserve PAGE_DIR BASE_DIR [--project=PROJECT_FILE] [LAYER_FILE...]
#include "common/native_path.h"
#include "shell/host.h"
#include "shell/local_server.h"
#include "shell/open_file.h"
#include "shell/page_api.h"
#include "tool_args.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> args = kartavel::tools::utf8_arguments(argc, argv);
  if (args.size() < 2) {
    std::cerr << "usage: pageserve PAGE_DIR BASE_DIR [--project=PROJECT_FILE] [LAYER_FILE...]\n";
    return 2;
  }
  try {
    std::vector<std::string> layers;
    std::optional<std::string> project;
    for (auto arg = args.begin() + 2; arg != args.end(); ++arg) {
      if (arg->starts_with("--project=")) project = arg->substr(10);
      else layers.push_back(*arg);
    }
    const auto base_dir = kartavel::path_from_utf8(args[1]);
    kartavel::shell::PageAPI api(
        base_dir, [layers]() -> std::optional<std::vector<std::string>> { return layers; },
        [](const std::string& path, kartavel::shell::OpenFailed failed) {
          kartavel::shell::open_file(path, std::move(failed));
        },
        kartavel::project::Dialogs{[project] { return project; },
                                   [](const std::string&, const std::string&) { return std::optional<std::string>(); },
                                   [](const std::string&) { return std::optional<std::string>(); }},
        base_dir / "known-projects.json", {}, kartavel::shell::platform_operations(base_dir / "user-data"),
        base_dir / "user-data" / "written-documents.json");
    kartavel::shell::LocalServer server(kartavel::path_from_utf8(args[0]), api);
    std::cout << server.page_url() << std::endl;
    server.run();
    std::cout << "page gone" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "pageserve: " << e.what() << '\n';
    return 1;
  }
}
