// A file opened for reading through a descriptor, the same way on both
// systems: never blocking on a named pipe put where a file was (POSIX), not
// inherited by started programs, closed however the read ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kartavel {

class ReadOnlyFile {
 public:
  // Check is_open(); errno tells why not.
  explicit ReadOnlyFile(const std::filesystem::path& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The file's size when it is a regular file; nullopt for anything else
  // or when it cannot be asked (errno then non-zero).
  std::optional<std::uint64_t> regular_size() const;

  // Up to `size` bytes into `into`; 0 at the end, -1 with errno on failure.
  // An interrupted read is retried.
  long read(char* into, std::size_t size) const;

  // Appends until `bytes` holds `size` bytes or the file ends; false on a
  // read failure (errno set).
  bool read_until(std::string& bytes, std::size_t size) const;

 private:
  int fd_;
};

}  // namespace kartavel
