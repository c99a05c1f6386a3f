// The layer file dialog of the app's window, as the import operation's
// chooser: the chosen paths (UTF-8) in the dialog's order, or nullopt when
// the user cancels. Throws std::runtime_error when there is no window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kartavel::shell {

std::optional<std::vector<std::string>> choose_layer_files();

// The same for the exact inspection: every vector format it reads, with its
// own Ukrainian title and filters (a File Geodatabase by any file in it).
std::optional<std::vector<std::string>> choose_files_to_inspect();

// A folder for inspect_folder: one of GeoJSON layers, or a `.gdb`.
std::optional<std::string> choose_folder_to_inspect();

// A template database for open_template: a .gpkg, a file inside a `.gdb`,
// or, through the dialog's folder button, a folder chooser's `.gdb`.
std::optional<std::string> choose_template_database();

}  // namespace kartavel::shell
