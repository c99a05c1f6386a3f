/*
 * Holds a read-only descriptor that the constructor opens and the destructor closes. regular_size
 * lets a caller refuse anything that is not a regular file, and read_until fills a string by
 * repeated read calls in chunks of up to 64 KiB.
 */
#include "common/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kartavel {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
#ifdef _WIN32
    : fd_(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)) {
}
#else
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
}
#endif

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ < 0) return;
#ifdef _WIN32
  ::_close(fd_);
#else
  ::close(fd_);
#endif
}

std::optional<std::uint64_t> ReadOnlyFile::regular_size() const {
  // errno is cleared first, so a non-zero value afterwards comes from the fstat call and not from
  // earlier work.
  errno = 0;
#ifdef _WIN32
  struct _stat64 info {};
  if (::_fstat64(fd_, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
#else
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
#endif
  return static_cast<std::uint64_t>(info.st_size);
}

long ReadOnlyFile::read(char* into, std::size_t size) const {
#ifdef _WIN32
  // _read takes an unsigned count and returns int, so one call asks for at most INT_MAX bytes;
  // callers loop for the rest.
  return ::_read(fd_, into, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
#else
  for (;;) {
    const ssize_t got = ::read(fd_, into, size);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
#endif
}

bool ReadOnlyFile::read_until(std::string& bytes, std::size_t size) const {
  char chunk[1 << 16];
  while (bytes.size() < size) {
    // It never asks for more than is still missing, so `bytes` stops at exactly `size`, or short
    // of it when the file ends first.
    const long got = read(chunk, std::min(sizeof chunk, size - bytes.size()));
    if (got < 0) return false;
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace kartavel
