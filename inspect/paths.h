// Which paths a planner's pick stands for: a File Geodatabase is a folder of
// files, read as one dataset, and a folder of GeoJSON layers is one delivery.
// No GDAL here; nothing is opened but folder listings.
#pragma once

#include <string>
#include <vector>

namespace kartavel::inspect {

// Whether the last component of `path` ends in ".gdb" (any letter case).
bool is_gdb_name(const std::string& path);

// The dataset a picked path stands for: a file anywhere inside a `.gdb`
// folder means that folder; any other path stands for itself.
std::string dataset_of(const std::string& picked);

// The picks of a file dialog as datasets: each path through dataset_of, in
// the picks' order, each dataset once.
std::vector<std::string> datasets_of(const std::vector<std::string>& picked);

// What a chosen folder delivers: a `.gdb` folder is itself; any other folder
// gives the `.geojson`/`.json` files directly in it (not in subfolders), in
// the order a file manager shows them (letter case aside, numbers by value).
// Throws std::runtime_error with a Ukrainian message when the folder cannot
// be listed.
std::vector<std::string> layers_in_folder(const std::string& folder);

}  // namespace kartavel::inspect
