#include "shell/page_api.h"

#include "spec/generate.h"

#include <algorithm>
#include <utility>

namespace kartavel::shell {

PageAPI::PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open)
    : base_dir_(std::move(base_dir)), choose_(std::move(choose)), open_(std::move(open)) {}

// generate and import_geojson catch every failure at their own boundary and
// answer in their result forms; they never throw.
std::string PageAPI::generate(const std::string& payload_json) {
  return spec::generate(payload_json, base_dir_);
}

std::string PageAPI::import_geojson() {
  std::size_t chosen = 0;
  const layers::FileChooser counting = [&]() {
    auto paths = choose_();
    // Empty paths are skipped by the import and do not count as files.
    if (paths) chosen = static_cast<std::size_t>(std::count_if(paths->begin(), paths->end(), [](const auto& p) { return !p.empty(); }));
    return paths;
  };
  std::string answer = layers::import_geojson(counting);
  if (chosen > layers::MAX_RECORDS) {
    notify("import-limit", "{\"chosen\":" + std::to_string(chosen) + ",\"imported\":" +
                               std::to_string(layers::MAX_RECORDS) + "}");
  }
  return answer;
}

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
    open_(path);
  } catch (...) {
    // open_file answers with silence whatever happens.
  }
}

}  // namespace kartavel::shell
