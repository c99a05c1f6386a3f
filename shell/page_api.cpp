#include "shell/page_api.h"

#include "spec/generate.h"

#include <utility>

namespace kartavel::shell {

PageAPI::PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open)
    : base_dir_(std::move(base_dir)), choose_(std::move(choose)), open_(std::move(open)) {}

// generate and import_geojson catch every failure at their own boundary and
// answer in their result forms; they never throw.
std::string PageAPI::generate(const std::string& payload_json) {
  return spec::generate(payload_json, base_dir_);
}

std::string PageAPI::import_geojson() { return layers::import_geojson(choose_); }

void PageAPI::open_file(const std::string& path) {
  try {
    open_(path);
  } catch (...) {
    // open_file answers with silence whatever happens.
  }
}

}  // namespace kartavel::shell
