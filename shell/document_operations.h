// The page's operations about where documents go and showing them:
//   output_folder()       -> the folder the next document will go to (text);
//                            computed, nothing is created
//   show_in_folder(path)  -> opens the folder holding a written document in
//                            the file manager; nothing comes back
// and the notice "open-failed" {path, message} that the page gets when the
// system could not open a document or its folder.
#pragma once

#include "shell/bridge.h"
#include "shell/open_file.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kartavel::shell {

// Starts the default application on a path; failed is told if that fails.
using FileOpener = std::function<void(const std::string& path, OpenFailed failed)>;

// The notice's JSON text: the path and a Ukrainian message for the
// opener's failure code (see OpenFailed).
std::string open_failed_notice(const std::string& path, int code);

// True for a folder documents of this app go to: "output" beside the
// program or the fallback in the user's documents folder (spec/output_folder.h).
// REQUIRES: folder is lexically normal.
bool is_output_folder(const std::filesystem::path& folder, const std::filesystem::path& base_dir);

// Adds output_folder and show_in_folder to table. show_in_folder opens only
// a folder documents go to (beside the program or in the user's documents
// folder): the page cannot have any other folder opened. Its failures go to
// report as open_failed_notice texts.
void add_document_operations(OperationTable& table, const std::filesystem::path& base_dir, FileOpener open,
                             std::function<void(const std::string& json)> report);

}  // namespace kartavel::shell
