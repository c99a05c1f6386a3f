// The bridge operation that writes the specification document.
// generate() never throws: every failure comes back as "error:" + a message
// in Ukrainian; success is "ok:" + the absolute path of the written file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "spec/output_folder.h"

namespace kartavel::spec {

// Today's local date as DD.MM.YYYY; a seam so tests can fix the date.
using DateSource = std::function<std::string()>;
std::string local_date_text();

// Parses payload_json and writes Специфікація_<name>.docx into the output
// folder (spec/output_folder.h): <base_dir>/output, or the user's documents
// folder when this user cannot write there.
std::string generate(std::string_view payload_json,
                     const std::filesystem::path& base_dir,
                     const DateSource& today = local_date_text,
                     const FolderSource& documents = user_documents_folder);

}  // namespace kartavel::spec
