// PageAPI: the operations the page calls, bound to the app's folder, the
// file dialog and the file opener. Between calls it keeps only the project
// paths the user chose in a dialog.
// Requires base_dir to be absolute; the seams are set once at construction.
#pragma once

#include "layers/import.h"
#include "project/project_files.h"
#include "shell/bridge.h"
#include "shell/document_operations.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kartavel::shell {

class PageAPI final : public Operations {
 public:
  // The project operations use project_dialogs and remember chosen paths
  // in known_projects (see project/project_files.h).
  PageAPI(std::filesystem::path base_dir, layers::FileChooser choose, FileOpener open,
          project::Dialogs project_dialogs = {}, std::filesystem::path known_projects = {});

  std::string generate(const std::string& payload_json) override;
  std::string import_geojson() override;
  void open_file(const std::string& path) override;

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
};

}  // namespace kartavel::shell
