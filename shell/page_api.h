// PageAPI: the operations the page calls, bound to the app's folder, the
// file dialog and the file opener. Between calls it keeps only the project
// paths the user chose in a dialog.
// Requires base_dir to be absolute; the seams are set once at construction.
#pragma once

#include "layers/import.h"
#include "project/project_files.h"
#include "shell/bridge.h"
#include "shell/document_operations.h"
#include "shell/inspection.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kartavel::shell {

class PageAPI final : public Operations {
 public:
  // The project operations use project_dialogs and remember chosen paths
  // in known_projects (see project/project_files.h); inspection_dialogs are
  // the dialogs of the inspection's operations (see shell/inspection.h); more are
  // operations of the shell's own (see platform_operations in shell/host.h).
  PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open,
          project::Dialogs project_dialogs = {}, std::filesystem::path known_projects = {},
          InspectionDialogs inspection_dialogs = {}, OperationTable more = {});

  // The page's boundary: each answers in its result form and never throws.
  std::string generate(const std::string& payload_json) noexcept override;
  // As layers::import_geojson; when more files were chosen than are read,
  // the page also gets the notice "import-limit" {"chosen": N, "imported": 30}
  // before the answer, since the answer alone cannot tell it.
  std::string import_geojson() noexcept override;
  void open_file(const std::string& path) noexcept override;

  const OperationTable& extra_operations() const override { return extra_; }
  void connect(Notify notify) override;

  // Sends a notice to the page if one is connected; any thread.
  void notify(const std::string& name, const std::string& json);

 private:
  const std::filesystem::path base_dir_;
  const layers::FileChooser choose_;
  const FileOpener open_;
  OperationTable extra_;  // filled once by the constructor
  std::shared_ptr<project::ProjectFiles> projects_;
  std::mutex notify_lock_;
  Notify notify_;
  // Last, so its workers stop before anything they call goes away.
  Inspection inspection_;
};

}  // namespace kartavel::shell
