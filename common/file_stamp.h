// A file's size and modification time, to tell later whether it changed
// since it was read. A folder that is one dataset (a File Geodatabase) is
// stamped by the regular files directly in it: the sum of their sizes and the
// newest of their times (the folder's own time included, so an added or
// removed file shows too).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kartavel {

struct FileStamp {
  std::uint64_t size_bytes = 0;
  std::int64_t modified_ms = 0;  // milliseconds since 1970-01-01 UTC
  bool operator==(const FileStamp&) const = default;
};

// nullopt when the path is missing or cannot be read; never throws.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path) noexcept;

}  // namespace kartavel
