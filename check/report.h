// The check's report saved for the planner beside the specification:
// "Перевірка_" + the settlement's file-name part + ".docx" and the same name
// with ".csv", in the output folder, each replaced whole or not at all.
#pragma once

#include <filesystem>
#include <string>

namespace kartavel::check {

// Writes both files from the payload (for the settlement) and a report that
// check_layers() made; returns the DOCX's path. Throws std::runtime_error
// with a Ukrainian message; a file that was there stays as it was.
std::filesystem::path save_report(const std::string& payload_json, const std::string& report_json,
                                  const std::filesystem::path& base_dir);

}  // namespace kartavel::check
