#include "shell/page_api.h"

#include "spec/generate.h"

#include <utility>

namespace kartavel::shell {

PageAPI::PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open,
                 layers::FileChooser choose_to_inspect)
    : base_dir_(std::move(base_dir)),
      choose_(std::move(choose)),
      open_(std::move(open)),
      inspection_(base_dir_, std::move(choose_to_inspect),
                  [this](const std::string& name, const std::string& json) { notify(name, json); }) {
  inspection_.add_operations(extra_);
}

// generate and import_geojson catch every failure at their own boundary and
// answer in their result forms; they never throw.
std::string PageAPI::generate(const std::string& payload_json) {
  return spec::generate(payload_json, base_dir_);
}

std::string PageAPI::import_geojson() { return layers::import_geojson(choose_); }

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

void PageAPI::open_file(const std::string& path) {
  try {
    open_(path);
  } catch (...) {
    // open_file answers with silence whatever happens.
  }
}

}  // namespace kartavel::shell
