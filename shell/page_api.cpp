#include "shell/page_api.h"

#include "catalogue/export.h"
#include "common/build_features.h"
#include "common/path_text.h"
#include "spec/generate.h"

#include <algorithm>
#include <utility>

namespace kartavel::shell {

PageAPI::PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open,
                 project::Dialogs project_dialogs, std::filesystem::path known_projects,
                 InspectionDialogs inspection_dialogs, OperationTable more)
    : base_dir_(std::move(base_dir)),
      choose_(std::move(choose)),
      open_(std::move(open)),
      projects_(std::make_shared<project::ProjectFiles>(std::move(project_dialogs), std::move(known_projects))),
      inspection_(base_dir_, std::move(inspection_dialogs),
                  [this](const std::string& name, const std::string& json) { notify(name, json); }) {
  inspection_.add_operations(extra_);
  add_document_operations(extra_, base_dir_, open_, [this](const std::string& json) { notify("open-failed", json); });
  // Answers at once like generate, and like it never throws; it writes only
  // into the output folder, under a name made from the settlement.
  extra_.emplace("export_catalogue", Operation{1, [this](const Args& args, Settle settle) {
                   settle(path_text(catalogue::export_catalogue(args[0], base_dir_)));
                 }});
  // Which parts of the page this build can serve, so that it hides the others.
  extra_.emplace("capabilities", Operation{0, [](const Args&, Settle settle) { settle(CAPABILITIES_JSON); }});
  // Dialogs are modal on the window's thread, so each answers at once.
  const auto projects = projects_;
  extra_.emplace("open_project", Operation{0, [projects](const Args&, Settle settle) { settle(projects->open_project()); }});
  extra_.emplace("open_project_at",
                 Operation{1, [projects](const Args& args, Settle settle) { settle(projects->open_project_at(args[0])); }});
  extra_.emplace("save_csv", Operation{2, [projects](const Args& args, Settle settle) {
                                         settle(projects->save_table(args[0], args[1]));
                                       }});
  extra_.emplace("save_project", Operation{3, [projects](const Args& args, Settle settle) {
                                             settle(projects->save_project(args[0], args[1], args[2]));
                                           }});
  extra_.merge(more);  // the names above stay theirs
}

// generate and import_geojson catch every failure at their own boundary and
// answer in their result forms; they never throw.
// The answer names a path under BASE_DIR, whose bytes need not be UTF-8:
// the page gets it as path text, and open_file takes that text back.
std::string PageAPI::generate(const std::string& payload_json) noexcept {
  try {
    return path_text(spec::generate(payload_json, base_dir_));
  } catch (...) {  // out of memory for the path text
    return "error:забракло пам'яті для створення документа";
  }
}

std::string PageAPI::import_geojson() noexcept {
  std::size_t chosen = 0;
  const layers::FileChooser counting = [&]() {
    auto paths = choose_();
    // Empty paths are skipped by the import and do not count as files.
    if (paths) chosen = static_cast<std::size_t>(std::count_if(paths->begin(), paths->end(), [](const auto& p) { return !p.empty(); }));
    return paths;
  };
  std::string answer = layers::import_geojson(counting);
  if (chosen > layers::MAX_RECORDS) {
    try {
      notify("import-limit", "{\"chosen\":" + std::to_string(chosen) + ",\"imported\":" +
                                 std::to_string(layers::MAX_RECORDS) + "}");
    } catch (...) {
      // the note is a courtesy; the answer stands without it
    }
  }
  return answer;
}

void PageAPI::connect(Notify notify) {
  // The page going away stops what works for it.
  if (!notify) inspection_.cancel();
  const std::lock_guard guard(notify_lock_);
  notify_ = std::move(notify);
}

void PageAPI::notify(const std::string& name, const std::string& json) {
  Notify target;
  {
    const std::lock_guard guard(notify_lock_);
    target = notify_;
  }
  if (target) target(name, json);
}

void PageAPI::open_file(const std::string& path) noexcept {
  try {
    // The answer stays silent; a failed opening is told by a notice.
    const std::string file = path_from_text(path);
    open_(file, [this, path](int code) { notify("open-failed", open_failed_notice(path, code)); });
  } catch (...) {
    // open_file answers with silence whatever happens.
  }
}

}  // namespace kartavel::shell
