#include "shell/page_api.h"

#include "catalogue/export.h"
#include "spec/generate.h"

#include <utility>

namespace kartavel::shell {

PageAPI::PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open,
                 project::Dialogs project_dialogs, std::filesystem::path known_projects)
    : base_dir_(std::move(base_dir)),
      choose_(std::move(choose)),
      open_(std::move(open)),
      projects_(std::make_shared<project::ProjectFiles>(std::move(project_dialogs), std::move(known_projects))) {
  add_document_operations(extra_, base_dir_, open_, [this](const std::string& json) { notify("open-failed", json); });
  // Answers at once like generate, and like it never throws; it writes only
  // into the output folder, under a name made from the settlement.
  extra_.emplace("export_catalogue", Operation{1, [this](const Args& args, Settle settle) {
                   settle(catalogue::export_catalogue(args[0], base_dir_));
                 }});
  // Dialogs are modal on the window's thread, so each answers at once.
  const auto projects = projects_;
  extra_.emplace("open_project", Operation{0, [projects](const Args&, Settle settle) { settle(projects->open_project()); }});
  extra_.emplace("open_project_at",
                 Operation{1, [projects](const Args& args, Settle settle) { settle(projects->open_project_at(args[0])); }});
  extra_.emplace("save_project", Operation{3, [projects](const Args& args, Settle settle) {
                                             settle(projects->save_project(args[0], args[1], args[2]));
                                           }});
}

// generate and import_geojson catch every failure at their own boundary and
// answer in their result forms; they never throw.
std::string PageAPI::generate(const std::string& payload_json) {
  return spec::generate(payload_json, base_dir_);
}

std::string PageAPI::import_geojson() { return layers::import_geojson(choose_); }

void PageAPI::connect(Notify notify) {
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

void PageAPI::open_file(const std::string& path) {
  try {
    // The answer stays silent; a failed opening is told by a notice.
    open_(path, [this, path](int code) { notify("open-failed", open_failed_notice(path, code)); });
  } catch (...) {
    // open_file answers with silence whatever happens.
  }
}

}  // namespace kartavel::shell
