// Where the file dialogs start: the kind's last folder or the project's,
// whichever came later, across restarts, never a folder that is gone.
#include "shell/dialog_folders.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;
using kartavel::testing::TempFolder;

TEST(DialogFolders, KindsLastFolderOrTheProjectsWhicheverCameLater) {
  const TempFolder root;
  const fs::path memory = root.path() / "data" / "dialog-folders.json";
  const fs::path documents = root.path() / "Документи", layers = root.path() / "шари", project = root.path() / "Проєкт",
                 project_layers = project / "шари";
  for (const auto& folder : {documents, layers, project_layers}) fs::create_directories(folder);
  {
    DialogFolders folders(memory, documents);
    EXPECT_EQ(folders.start(DialogKind::import_layers), documents);
    folders.used(DialogKind::import_layers, layers / "дороги.geojson");
    EXPECT_EQ(folders.start(DialogKind::import_layers), layers);
    EXPECT_EQ(folders.start(DialogKind::inspect_layers), documents) << "each kind has its own";
    folders.project_opened(project / "П.kartavel");
    folders.used(DialogKind::inspect_layers, project_layers / "межі.gpkg");
  }
  DialogFolders restarted(memory, documents);
  const std::pair<DialogKind, fs::path> expected[] = {
      {DialogKind::import_layers, project},         // the project came after the kind's last folder
      {DialogKind::inspect_layers, project_layers},  // and this kind's folder after the project
      {DialogKind::tables, project},
      {DialogKind::projects, project},
      {DialogKind::templates, project},
  };
  for (const auto& [kind, folder] : expected) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(restarted.start(kind), folder);
  }
  fs::remove_all(project_layers);
  EXPECT_EQ(restarted.start(DialogKind::inspect_layers), project) << "a folder that is gone is passed over";
  kartavel::testing::write_bytes(memory, "{\"projects\":");
  EXPECT_EQ(DialogFolders(memory, documents).start(DialogKind::projects), documents);
}

}  // namespace
}  // namespace kartavel::shell
