// Helpers shared by the fuzz targets: an invariant check that aborts with a
// readable reason (libFuzzer and the replay program both report an abort as a
// failure), and a private scratch folder per process, on tmpfs when there is one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// What every operation that writes into the output folder under base keeps
// to, checked on its answer: "error:" with a UTF-8 message, and nothing left
// in base; or "ok:" with the absolute path of the one file in base/output,
// named prefix…extension. The file after "ok:"; none after "error:".
inline std::optional<std::filesystem::path> written_file(const std::string& answer,
                                                         const std::filesystem::path& base,
                                                         std::string_view prefix, std::string_view extension) {
  namespace fs = std::filesystem;
  if (answer.starts_with("error:")) {
    FUZZ_CHECK(answer.size() > 6, "empty error message");
    FUZZ_CHECK(valid_utf8(answer), "error message is not UTF-8");
    FUZZ_CHECK(fs::directory_iterator(base) == fs::directory_iterator(), "an error left something in the base folder");
    return std::nullopt;
  }
  FUZZ_CHECK(answer.starts_with("ok:"), "answer neither ok: nor error: " + answer.substr(0, 80));
  const fs::path file = answer.substr(3);
  FUZZ_CHECK(file.is_absolute() && file.parent_path() == base / "output", answer);
  const std::string name = file.filename().string();
  FUZZ_CHECK(name.starts_with(prefix) && name.ends_with(extension), name);
  for (const auto& entry : fs::directory_iterator(base / "output"))
    FUZZ_CHECK(entry.path() == file, "stray entry in output: " + entry.path().string());
  return file;
}

}  // namespace kartavel::fuzz
