// Replacing a file so that readers and crashes see either the old content or
// the complete new one. The bytes go to a temporary beside the target, named
// ".<name>.<random>.tmp" and created exclusively, so no other writer (another
// process, container or machine on a shared folder) can ever share it; it is
// flushed to disk, given the old file's mode (and, as root, its owner) where
// files have them, then renamed over the target.
//
// A writer holds an exclusive lock on its temporary until the rename; a
// temporary that nobody holds locked belongs to a writer that is gone and is
// removed by the next save into the same folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace kartavel::docx {

// Puts the content into the open temporary (read-write, at offset 0; it may
// seek). Reports an operating-system failure by throwing std::system_error,
// which the save turns into a message naming the target.
using ContentWriter = std::function<void(int fd)>;

// Throws DocxError (Ukrainian, naming the target or, when no temporary can be
// created, its folder) on failure, leaving the target untouched and no
// temporary file of this call behind.
// REQUIRES: the target's folder exists.
void write_file_atomically(const std::filesystem::path& target, const ContentWriter& write_content);
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Writes every byte to fd, retrying short writes; throws std::system_error.
void write_all(int fd, std::string_view bytes);

// True for a name this scheme gives its temporaries.
bool is_temporary_name(std::string_view file_name);

}  // namespace kartavel::docx
