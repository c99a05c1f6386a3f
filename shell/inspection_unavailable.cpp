// The page's inspection in a build without GDAL (Windows): the operations
// exist, so the page's calls keep their forms, and each answers that the
// exact inspection and the check are not in this build.
#include "shell/inspection.h"

#include "common/build_features.h"
#include "common/json_error.h"

#include <utility>

namespace kartavel::shell {

namespace {

// {"error": UNAVAILABLE_IN_BUILD}, or a list holding just that.
std::string _error_json(bool as_list = false) {
  const std::string answer = error_json(UNAVAILABLE_IN_BUILD);
  return as_list ? "[" + answer + "]" : answer;
}

}  // namespace

// The operations never ask the planner anything here.
InspectionDialogs inspection_dialogs() { return {}; }

Inspection::Inspection(std::filesystem::path base_dir, InspectionDialogs dialogs, Notify notify)
    : base_dir_(std::move(base_dir)), dialogs_(std::move(dialogs)), notify_(std::move(notify)) {}

Inspection::~Inspection() = default;

void Inspection::add_operations(OperationTable& table) {
  // inspect_layers and inspect_folder answer a list of records: here the
  // one record of a failed inspection, carrying only the error.
  table.emplace("inspect_layers", Operation{0, [](const Args&, Settle settle) { settle(_error_json(true)); }});
  table.emplace("inspect_folder", Operation{0, [](const Args&, Settle settle) { settle(_error_json(true)); }});
  table.emplace("open_template", Operation{0, [](const Args&, Settle settle) { settle(_error_json()); }});
  table.emplace("check_layers", Operation{2, [](const Args&, Settle settle) { settle(_error_json()); }});
  table.emplace("save_check_report",
                Operation{2, [](const Args&, Settle settle) { settle("error:" + std::string(UNAVAILABLE_IN_BUILD)); }});
  table.emplace("cancel_inspection", Operation{0, [](const Args&, Settle settle) { settle(std::nullopt); }});
}

}  // namespace kartavel::shell
