// Helpers shared by the fuzz targets: an invariant check that aborts with a
// readable reason (libFuzzer and the replay program both report an abort as a
// failure), and a private scratch folder per process, on tmpfs when there is one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "common/utf8.h"

#define FUZZ_CHECK(cond, what)                                                       \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n  %s\n", __FILE__, __LINE__, \
                   #cond, std::string(what).c_str());                                \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

namespace kartavel::fuzz {

// A folder that lives as long as the process: <tmpfs>/kartavel-<tag>-<pid>.
inline const std::filesystem::path& scratch_dir(const char* tag) {
  static const std::filesystem::path dir = [tag] {
    std::error_code ec;
    std::filesystem::path root = "/dev/shm";
    if (!std::filesystem::is_directory(root, ec)) root = std::filesystem::temp_directory_path();
    auto d = root / ("kartavel-" + std::string(tag) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d, ec);
    std::filesystem::create_directories(d);
    std::atexit([] { std::error_code ignored; std::filesystem::remove_all(dir, ignored); });
    return d;
  }();
  return dir;
}

// True when text is well-formed UTF-8.
inline bool valid_utf8(std::string_view s) { return utf8::is_valid(s); }

}  // namespace kartavel::fuzz
