// Replacing a file so that readers and crashes see either the old content or
// the complete new one. The bytes go to ".<name>.<pid>.tmp" beside the
// target, are flushed to disk, then renamed over it.
#pragma once

#include <filesystem>
#include <string_view>

namespace kartavel::docx {

// Throws DocxError (Ukrainian) on failure, leaving the target untouched and
// no temporary file of this call behind. Temporaries of the same target left
// by a process that no longer runs are removed first.
// REQUIRES: the target's folder exists.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kartavel::docx
