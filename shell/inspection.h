// The page's layer inspection: inspect_layers() lets the planner pick layer
// files (any file inside a `.gdb` folder means that geodatabase), inspects
// them on worker threads while the window stays live, and answers the
// records' JSON array ("[]" when the dialog is cancelled);
// inspect_folder() does the same for a chosen folder: a `.gdb` is one
// dataset, any other folder gives the `.geojson`/`.json` files directly in
// it (inspect/paths.h); open_template() reads a template database's
// declarations (inspect::read_schema) and answers {"path", "records"},
// {"cancelled": true} or {"error"}.
// cancel_inspection() stops a running one, which then answers the records
// finished so far. Progress goes to the page as "inspect-progress" notices.
// check_layers(payload_json, layers_json) checks layers against the
// payload's catalogue the same way (progress as "check-progress" notices)
// and answers the report (check/check.h) or {"error"}. layers_json is
// [{"path", "layer"?, "type"?}]; only paths the planner picked in this
// session's inspection dialogs (files, folders' layers, templates) are
// read, any other path refuses the check.
// One job at a time: a second inspect_layers() meanwhile answers "[]" at
// once and sends an "inspect-refused" notice {"message"} in Ukrainian; a
// check meanwhile answers {"error"}. cancel_inspection() stops either.
// save_check_report(payload_json, report_json) writes the report beside the
// specification (check/report.h) and answers "ok:" + the DOCX's path or
// "error:" + a message.
// The destructor stops the workers and waits for them.
#pragma once

#include "layers/import.h"
#include "shell/bridge.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace kartavel::shell {

// One path the planner chose (a folder, a database), or nullopt when the
// dialog was cancelled. Throws when no dialog can be shown.
using PathChooser = std::function<std::optional<std::string>()>;

// The inspection operations' dialogs; each runs on the window's thread.
struct InspectionDialogs {
  layers::FileChooser files;           // inspect_layers: layer files
  PathChooser folder;                  // inspect_folder: a folder
  PathChooser template_database;       // open_template: a .gpkg, a .gdb or a file in one

  InspectionDialogs() = default;
  InspectionDialogs(layers::FileChooser files, PathChooser folder, PathChooser template_database)
      : files(std::move(files)), folder(std::move(folder)), template_database(std::move(template_database)) {}
  // Only the layer files' dialog.
  template <typename Files>
    requires std::is_convertible_v<Files, layers::FileChooser>
  InspectionDialogs(Files files) : files(std::move(files)) {}  // NOLINT: converting on purpose
};

// The window's dialogs (shell/file_dialog.cpp); none in a build without the
// inspection.
InspectionDialogs inspection_dialogs();

class Inspection {
 public:
  // The dialogs run on the window's thread; `notify` from the workers' side.
  Inspection(std::filesystem::path base_dir, InspectionDialogs dialogs, Notify notify);
  ~Inspection();
  Inspection(const Inspection&) = delete;
  Inspection& operator=(const Inspection&) = delete;

  // Adds the inspection's operations to the page's operations.
  void add_operations(OperationTable& table);

  // Stops a running inspection, if any; it answers what it finished.
  void cancel() { cancel_ = true; }

 private:
  void _start(const Settle& settle);
  void _start_folder(const Settle& settle);
  void _open_template(const Settle& settle);
  // Claims the one job slot; false (and the refusal told) when taken.
  bool _claim(const Settle& settle, bool as_records);
  void _allow(const std::vector<std::string>& paths);
  void _start_check(const std::string& payload_json, const std::string& layers_json, const Settle& settle);
  // Runs work on the coordinator thread and settles with its answer.
  void _run_in_background(const Settle& settle, std::function<std::string()> work);

  const std::filesystem::path base_dir_;
  const InspectionDialogs dialogs_;
  const Notify notify_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::mutex lock_;  // guards coordinator_
  std::thread coordinator_;
  std::mutex picked_lock_;
  std::set<std::string> picked_;  // every path the planner chose in a dialog
};

}  // namespace kartavel::shell
