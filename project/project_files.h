// Project files (*.kartavel) for the page: reading the one the user picks
// and saving the page's text where the user pointed, through the documents'
// safe save. The page may name a path only to reopen or resave it: a path
// the user never chose in a dialog is never read, and one not chosen in this
// run is never written without asking again.
// Layer paths inside a project (project/project_paths.h) are saved relative
// to its folder where they can be and made absolute again on opening; the
// paths of a project the user opened are handed to `allow`, so the layers
// it names may be inspected again without another dialog.
// Every answer is a JSON text; nothing here throws towards the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kartavel::project {

// The native dialogs behind a seam: the chosen path (UTF-8), or nullopt when
// the user cancels. save() starts in `folder` (empty: the dialog's own
// choice) with `file_name` filled in and asks before replacing a file.
struct Dialogs {
  std::function<std::optional<std::string>()> open;
  std::function<std::optional<std::string>(const std::string& folder, const std::string& file_name)> save;
  // Where to save a table (CSV) the page made, starting with file_name.
  std::function<std::optional<std::string>(const std::string& file_name)> save_table = {};
};

// A larger file is refused before it is read.
inline constexpr std::uintmax_t MAX_PROJECT_BYTES = std::uintmax_t{64} << 20;
inline constexpr const char* FILE_EXTENSION = ".kartavel";

// Told the absolute layer paths stored in a project just opened.
using AllowPaths = std::function<void(const std::vector<std::string>& paths)>;
// Told the path of a project just opened or saved.
using ProjectNoted = std::function<void(const std::string& path)>;

class ProjectFiles {
 public:
  // known_file keeps the paths chosen in dialogs across runs, so a recent
  // project can be reopened; its folder is made when first needed.
  ProjectFiles(Dialogs dialogs, std::filesystem::path known_file, AllowPaths allow = {}, ProjectNoted noted = {});

  // {"path": P, "text": T, "files": [{"path", "state"}]} | {"cancelled": true}
  // | {"error": M}; "files" has each stored inspection's file and whether it
  // is the "same" as when inspected, "changed" or "missing".
  std::string open_project();
  // {"path": P} | {"cancelled": true} | {"error": M}; text must be a project
  // (a JSON object whose "format" is "kartavel-project").
  std::string save_project(const std::string& text, const std::string& path, const std::string& suggested_name);
  // As open_project, for a path chosen in a dialog in this run or an earlier one.
  std::string open_project_at(const std::string& path);
  // {"path": P} | {"cancelled": true} | {"error": M}: the page's table text
  // saved where the user points in the dialog, every time.
  std::string save_table(const std::string& text, const std::string& suggested_name);

 private:
  std::string _read_answer(const std::string& path);
  std::set<std::string> _known() const;
  void _remember(const std::string& path);

  const Dialogs dialogs_;
  const std::filesystem::path known_file_;
  const AllowPaths allow_;
  const ProjectNoted noted_;
  std::set<std::string> chosen_this_run_;
};

}  // namespace kartavel::project
