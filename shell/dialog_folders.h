// Where the file dialogs start: the folder last used for that kind of file,
// or the folder of the project last opened or saved when that came later
// (so a project's layers are found beside it, and a folder the planner went
// on to use for its layers is where the next such dialog starts). Known
// from earlier runs too: the memory is a small file in the user's data
// folder, replaced whole on each change; a missing or damaged one is empty.
// A remembered folder that no longer exists is passed over; with nothing
// known the dialogs start in the fallback (the user's documents folder),
// never in the folder the program was started from.
// Dialogs run on the window's thread; so do these calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace kartavel::shell {

enum class DialogKind { projects, import_layers, inspect_layers, tables, templates };

class DialogFolders {
 public:
  // memory_file empty: nothing is kept across runs.
  DialogFolders(std::filesystem::path memory_file, std::filesystem::path fallback);

  // The folder a dialog of this kind starts in (possibly empty when even
  // the fallback is unknown).
  std::filesystem::path start(DialogKind kind) const;
  // The planner chose `chosen` (a file, or a folder itself chosen) in a
  // dialog of this kind; its folder is remembered.
  void used(DialogKind kind, const std::filesystem::path& chosen, bool is_folder = false);
  // The project file just opened or saved.
  void project_opened(const std::filesystem::path& project_file);

 private:
  struct Memory {
    std::string folder;  // UTF-8
    std::uint64_t order = 0;
  };
  void _note(const std::string& key, const std::filesystem::path& folder);
  void _save() const;

  const std::filesystem::path memory_file_;
  const std::filesystem::path fallback_;
  std::map<std::string, Memory> memory_;  // by kind name, and "project"
  std::uint64_t last_order_ = 0;
};

// The app's one memory for its dialogs. Until set_dialog_folders() is
// called it keeps nothing across runs and falls back to the documents folder.
DialogFolders& dialog_folders();
void set_dialog_folders(std::filesystem::path memory_file);

}  // namespace kartavel::shell
