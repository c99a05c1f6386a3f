// Where the app's documents go: one rule for every file it writes for the
// planner (the specification and whatever is written beside it).
#pragma once

#include <filesystem>

namespace kartavel::spec {

// The folder "output" under base_dir, created with any missing parent when
// absent; its absolute path. Throws SpecError (Ukrainian message naming the
// folder) when it cannot be created.
std::filesystem::path create_output_folder(const std::filesystem::path& base_dir);

}  // namespace kartavel::spec
