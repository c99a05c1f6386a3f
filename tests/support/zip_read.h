// Reads every entry of a ZIP file whole through libzip, which checks each
// entry's CRC once its end is reached. Throws std::runtime_error naming the
// first thing that is wrong; a torn or truncated package never reads back.
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kartavel::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, bytes

inline ZipEntries read_zip(const std::string& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw std::runtime_error(path + ": " + why);
  }
  ZipEntries entries;
  std::string problem;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_uint64_t i = 0; problem.empty() && i < static_cast<zip_uint64_t>(n); ++i) {
    zip_stat_t st;
    zip_file_t* f = zip_stat_index(za, i, 0, &st) == 0 ? zip_fopen_index(za, i, 0) : nullptr;
    if (!f) {
      problem = "entry " + std::to_string(i) + ": " + zip_strerror(za);
      break;
    }
    std::string bytes(st.size, '\0');
    const zip_int64_t got = bytes.empty() ? 0 : zip_fread(f, bytes.data(), bytes.size());
    char past_end;  // the read that meets the end is the one that checks the CRC
    if (got != static_cast<zip_int64_t>(bytes.size()) || zip_fread(f, &past_end, 1) != 0)
      problem = std::string(st.name) + ": " + zip_file_strerror(f);
    zip_fclose(f);
    entries.emplace_back(st.name, std::move(bytes));
  }
  zip_discard(za);
  if (!problem.empty()) throw std::runtime_error(path + ": " + problem);
  return entries;
}

// One entry's bytes, or a note in parentheses saying why there are none.
inline std::string zip_entry(const std::string& path, std::string_view name) {
  try {
    for (auto& [entry, bytes] : read_zip(path))
      if (entry == name) return std::move(bytes);
    return "(no entry)";
  } catch (const std::exception& e) {
    return std::string("(unreadable: ") + e.what() + ")";
  }
}

}  // namespace kartavel::testing
