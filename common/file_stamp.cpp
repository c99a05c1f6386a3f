/*
 * Stamps a path with a size and a modification time in milliseconds, read without throwing. A
 * regular file gives its own size and time. A folder gives the total size of the regular files
 * directly in it, and the newest time among those files and the folder itself. Any failure gives
 * nullopt.
 */
#include "common/file_stamp.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace kartavel {

namespace {

std::optional<std::int64_t> _modified_ms(const std::filesystem::path& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  // Converts to the system clock, whose epoch is 1970-01-01 UTC.
  const auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) noexcept {
  try {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return std::nullopt;
    const auto own_time = _modified_ms(path);
    if (!own_time) return std::nullopt;
    FileStamp stamp{0, *own_time};
    if (std::filesystem::is_regular_file(status)) {
      const auto size = std::filesystem::file_size(path, error);
      if (error) return std::nullopt;
      stamp.size_bytes = size;
      return stamp;
    }
    if (!std::filesystem::is_directory(status)) return std::nullopt;
    // The walk is not recursive; an iteration error ends the loop and makes the stamp fail below.
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      std::error_code entry_error;
      // Subfolders, and entries whose status, size or time cannot be read, are skipped rather than
      // failing the stamp.
      if (!it->is_regular_file(entry_error) || entry_error) continue;
      const auto size = it->file_size(entry_error);
      const auto time = _modified_ms(it->path());
      if (entry_error || !time) continue;
      stamp.size_bytes += size;
      stamp.modified_ms = std::max(stamp.modified_ms, *time);
    }
    if (error) return std::nullopt;
    return stamp;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kartavel
