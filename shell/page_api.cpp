#include "shell/page_api.h"

#include "common/path_text.h"
#include "spec/generate.h"

#include <utility>

namespace kartavel::shell {

PageAPI::PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open)
    : base_dir_(std::move(base_dir)), choose_(std::move(choose)), open_(std::move(open)) {}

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

std::string PageAPI::import_geojson() noexcept { return layers::import_geojson(choose_); }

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

void PageAPI::open_file(const std::string& path) noexcept {
  try {
    open_(path_from_text(path));
  } catch (...) {
    // open_file answers with silence whatever happens.
  }
}

}  // namespace kartavel::shell
