// The layer paths a project file keeps (version 2 and later):
// inspections[].path, inspections[].records[].path and links[].path.
// Saved relative to the project file's folder when they lie in it or below
// it, so a project folder can be moved or sent whole; absolute otherwise.
// Made absolute again on opening, with each stored inspection's file
// compared to its stamp. Nothing here opens a layer file: the comparison
// looks at the file system's record of size and time only.
// Every other part of the text keeps its meaning: numbers keep their very
// digits, keys their order; a text whose paths need no change is returned
// as it came.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kartavel::project {

// A stored inspection's file as the page is told of it on opening.
struct StoredFile {
  std::string path;   // absolute
  std::string state;  // "same", "changed" or "missing"
};

struct OpenedPaths {
  std::string text;                  // with every stored path absolute
  std::vector<StoredFile> files;     // one per inspection, in its order
  std::vector<std::string> paths;    // every stored path, absolute, once each
};

// For the text of a project about to be saved into `folder`. A text of
// version 1 (or one that is no JSON object) comes back unchanged.
std::string relative_paths(const std::string& text, const std::filesystem::path& folder);

// For the text of a project read from `folder`. Version 1 texts come back
// unchanged, with no files and no paths.
OpenedPaths absolute_paths(const std::string& text, const std::filesystem::path& folder);

}  // namespace kartavel::project
